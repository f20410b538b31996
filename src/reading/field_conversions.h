// Conversions of one field of a text source (CSV, TSV, TXT) into a cell value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/cell_value.h"

namespace qv {

// The typed conversion: the 64-bit integer when the whole field is an optional
// sign and decimal digits within range ("007" is 7, "-0" is 0); else the float
// when the whole field is a decimal literal (sign, digits with at most one
// point, optional exponent; also the words inf, infinity and nan) whose
// correctly rounded value is finite ("1e-400" is 0.0); else the field's text
// unchanged (the empty field is the empty text). Never fails.
CellValue csv_field_to_json(std::string_view field);
// As csv_field_to_json, into `out`: a text `out` already holds keeps its memory.
void assign_csv_field_json(std::string_view field, CellValue& out);

// Every field as its text, unchanged.
CellValue csv_field_to_json_string(std::string_view field);

// One "---" per cell: the separator row under a Markdown table's first row.
std::vector<std::string> markdown_separator_cells(const std::vector<std::string>& cells);

}  // namespace qv
