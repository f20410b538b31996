// The texts of a workbook's shared-string table, in table order. A rich text
// entry gives the texts of its runs joined; phonetic hints are left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace qv::xlsx {

Result<std::vector<std::string>> read_shared_strings(std::string_view part_text);

}  // namespace qv::xlsx
