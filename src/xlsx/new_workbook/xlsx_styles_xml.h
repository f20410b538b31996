// The styles part of a new workbook: one cell format per distinct
// CellFormatKey, each with its font, fill and border (shared among formats
// that have equal ones), on top of the default format (Calibri 11, no fill,
// no border).
#pragma once

#include <string>
#include <vector>

#include "xlsx/new_workbook/xlsx_cell_format.h"

namespace qv::xlsx {

// The part for `formats`, whose index is the cell's style index; formats[0]
// must be the plain key (the default format).
std::string styles_xml(const std::vector<CellFormatKey>& formats);

}  // namespace qv::xlsx
