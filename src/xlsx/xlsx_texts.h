// Failure texts of the XLSX writers that are not limit refusals.
#pragma once

#include <string>
#include <string_view>

namespace qv::xlsx {

// A new workbook's worksheet rows, kept in a temporary file until the
// worksheet is complete, could not be read back in full.
inline constexpr std::string_view kTemporaryRowsShortText =
    "Failed to read back the temporary rows of the xlsx file in full";

// The rewrite of a source workbook could not be saved.
inline std::string modified_workbook_save_error_to_text(std::string_view reason) {
  return "Failed to save modified Excel: " + std::string(reason);
}

}  // namespace qv::xlsx
