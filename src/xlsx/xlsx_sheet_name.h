// Worksheet names of a new workbook.
#pragma once

#include <cstddef>
#include <string>

#include <xlsxwriter.h>

namespace qv::xlsx {

// The name the sheet at 1-based `position` gets: `requested` when a worksheet
// may bear it (not empty, at most 31 characters, none of [ ] : * ? / \, no
// apostrophe at either end, not yet used in the workbook, compared without
// regard to case); otherwise "Sheet<position>", and should that be taken too,
// "Sheet<position> (2)", "Sheet<position> (3)" and so on.
std::string worksheet_name_for(lxw_workbook* workbook, const std::string& requested, std::size_t position);

}  // namespace qv::xlsx
