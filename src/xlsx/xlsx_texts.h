// Failure texts of the XLSX writers that are not limit refusals.
#pragma once

#include <string>
#include <string_view>

namespace qv::xlsx {

// The rewrite of a source workbook could not be saved.
inline std::string modified_workbook_save_error_to_text(std::string_view reason) {
  return "Failed to save modified Excel: " + std::string(reason);
}

}  // namespace qv::xlsx
