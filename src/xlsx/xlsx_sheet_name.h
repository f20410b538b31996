// Worksheet names of a new workbook.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv::xlsx {

// Whether a worksheet may bear `name` beside the worksheets named `taken`:
// not empty, at most 31 characters (UTF-16 units, as spreadsheet programs
// count them), none of [ ] : * ? / \ and no control character, no
// apostrophe at either end, not "History" (which spreadsheet programs keep
// for themselves), and not yet used, compared without regard to case.
bool is_usable_worksheet_name(std::string_view name, const std::vector<std::string>& taken);

// The name the sheet at 1-based `position` gets: `requested` when usable;
// otherwise "Sheet<position>", and should that be taken too,
// "Sheet<position> (2)", "Sheet<position> (3)" and so on.
std::string worksheet_name_for(const std::vector<std::string>& taken, const std::string& requested,
                               std::size_t position);

}  // namespace qv::xlsx
