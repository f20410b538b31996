// Cell values as the page turns them into texts before it sends them for
// export: null as the empty text, booleans as true/false, numbers in their
// shortest form that reads back the same (1.5, 3, 1e+21, 1.5e-7), texts as
// they are. Rows read again from a source use it so they match the page's.
#pragma once

#include <string>

#include "core/cell_value.h"

namespace qv {

// A double in the page's number form: shortest round-trip digits, positional
// for magnitudes from 1e-6 up to below 1e21, else "d.ddde+N" / "de-N";
// "NaN", "Infinity" and "-Infinity" for the others; -0 as "0".
std::string page_number_text(double value);

std::string page_cell_text(const CellValue& value);
// The same into `out` (replacing its content, reusing its storage).
void assign_page_cell_text(const CellValue& value, std::string& out);

}  // namespace qv
