// Failure texts of the XLSX writers that are not limit refusals.
#pragma once

#include <string>
#include <string_view>

namespace qv::xlsx {

// A worksheet of a new workbook came out shorter than its rows: the library
// could not write its temporary files in full.
inline constexpr std::string_view kTemporaryFilesShortText =
    "Failed to write the temporary files of the xlsx file in full: the temporary folder may be full";

// The rewrite of a source workbook could not be saved.
inline std::string modified_workbook_save_error_to_text(std::string_view reason) {
  return "Failed to save modified Excel: " + std::string(reason);
}

}  // namespace qv::xlsx
