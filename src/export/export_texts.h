// Every user-visible failure text of the sheet export, built in one place.
#pragma once

#include <string>
#include <string_view>

namespace qv::export_texts {

inline constexpr std::string_view kNoSheetsToExport = "No sheets to export";

inline std::string failed_to_create_directory(std::string_view io_text) {
  return "Failed to create directory: " + std::string(io_text);
}

// The source file could not be read for the rows past the page's first 500.
inline std::string source_rows_unreadable(std::string_view source_path, std::string_view reader_text) {
  return "Failed to read the rows after the first 500 from " + std::string(source_path) + ": " +
         std::string(reader_text);
}

}  // namespace qv::export_texts
