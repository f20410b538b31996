// Every user-visible failure text of the source reader, built in one place so
// that the wording is exact, shared and testable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::reader_texts {

// Where a text record began: its number (from 0), line (from 1) and byte offset (from 0).
struct RecordPosition {
  std::uint64_t record = 0;
  std::uint64_t line = 1;
  std::uint64_t byte = 0;
};

// A text file that cannot be opened or read: "{system message} (os error {n})".
std::string io_error(int error_number);

std::string csv_unequal_lengths(const RecordPosition& at, std::size_t fields, std::size_t expected_fields);
std::string csv_invalid_utf8(const RecordPosition& at, std::size_t field, std::size_t byte_in_field);
std::string csv_record_too_long(const RecordPosition& at, std::size_t limit);
std::string csv_too_many_fields(const RecordPosition& at, std::size_t limit);

// A workbook file that cannot be opened or read: "I/O error: {system text}".
std::string workbook_io_error(int error_number);
// Not a ZIP package: "Zip error: {reason}".
std::string workbook_zip_error(std::string_view reason);
std::string workbook_password_protected();
// A malformed XML part: "Xml error: {reason} in {part} (line {}, column {})".
std::string workbook_xml_error(std::string_view part, std::string_view reason, std::uint64_t line, std::uint64_t column);
// A malformed package or part content: "Invalid workbook: {reason}".
std::string workbook_invalid(std::string_view reason);
// A part that inflates past the reader's limit.
std::string workbook_part_too_large(std::string_view part, std::uint64_t limit);
// A package whose parts together inflate past the reader's budget for it.
std::string workbook_inflate_budget_spent(std::uint64_t limit);

// The prefix the loader puts before a workbook reader's text.
std::string failed_to_open_workbook(std::string_view reader_text);

// A loaded file that an export needs again (for rows past the page's) but
// that is no longer there, or no longer the file that was loaded.
inline std::string loaded_source_gone(std::string_view path) {
  return "The file " + std::string(path) + " is no longer there. Load it again to export all of its rows.";
}
inline std::string loaded_source_changed(std::string_view path) {
  return "The file " + std::string(path) + " has changed since it was loaded. Load it again to export all of its rows.";
}

// A loaded workbook that an XLSX export would rewrite, no longer the file that was loaded.
inline std::string loaded_workbook_changed(std::string_view path) {
  return "The file " + std::string(path) + " has changed since it was loaded. Load it again to export it as a workbook.";
}

// The loader's row handler refusing the row past the preview.
inline constexpr std::string_view kPreviewLimitReached = "PREVIEW_LIMIT_REACHED";

}  // namespace qv::reader_texts
