/*
 * Builds each failure text from fixed wording and the numbers or reasons passed in, so that
 * callers and tests can compare exact strings. Every CSV text opens with where its record began:
 * record number, line and byte, taken from RecordPosition. Each workbook text carries a fixed
 * prefix such as "Zip error: " or "Invalid workbook: ". sheet_unreadable and sheet_left_out wrap
 * such a reader text with the sheet's name and a cause, which sheet_failure_cause picks by
 * matching those same prefixes and phrases. If the wording of one changes, the other must change
 * with it.
 */
#include "reading/reader_texts.h"

#include "core/os_error.h"

namespace qv::reader_texts {

// Unlike workbook_io_error, this adds no "I/O error: " prefix; the system text stands alone.
std::string io_error(int error_number) { return io_error_to_text(error_number); }

std::string csv_unequal_lengths(const RecordPosition& at, std::size_t fields, std::size_t expected_fields) {
  return "CSV error: record " + std::to_string(at.record) + " (line: " + std::to_string(at.line) +
         ", byte: " + std::to_string(at.byte) + "): found record with " + std::to_string(fields) +
         " fields, but the previous record has " + std::to_string(expected_fields) + " fields";
}

// Unlike the other CSV texts, this one says "parse error", writes "line " without a colon, and
// puts the field number inside the brackets. `at.byte` is the record's start offset, while
// byte_in_field counts within the field.
std::string csv_invalid_utf8(const RecordPosition& at, std::size_t field, std::size_t byte_in_field) {
  return "CSV parse error: record " + std::to_string(at.record) + " (line " + std::to_string(at.line) +
         ", field: " + std::to_string(field) + ", byte: " + std::to_string(at.byte) +
         "): invalid utf-8: invalid UTF-8 in field " + std::to_string(field) + " near byte index " +
         std::to_string(byte_in_field);
}

std::string csv_record_too_long(const RecordPosition& at, std::size_t limit) {
  return "CSV error: record " + std::to_string(at.record) + " (line: " + std::to_string(at.line) +
         ", byte: " + std::to_string(at.byte) + "): record longer than " + std::to_string(limit) + " bytes";
}

std::string csv_too_many_fields(const RecordPosition& at, std::size_t limit) {
  return "CSV error: record " + std::to_string(at.record) + " (line: " + std::to_string(at.line) +
         ", byte: " + std::to_string(at.byte) + "): more than " + std::to_string(limit) + " fields";
}

std::string workbook_io_error(int error_number) { return "I/O error: " + io_error_to_text(error_number); }

std::string workbook_zip_error(std::string_view reason) { return "Zip error: " + std::string(reason); }

std::string workbook_password_protected() { return "Workbook is password protected"; }

std::string workbook_xml_error(std::string_view part, std::string_view reason, std::uint64_t line,
                               std::uint64_t column) {
  return "Xml error: " + std::string(reason) + " in " + std::string(part) + " (line " + std::to_string(line) +
         ", column " + std::to_string(column) + ")";
}

std::string workbook_invalid(std::string_view reason) { return "Invalid workbook: " + std::string(reason); }

std::string workbook_part_too_large(std::string_view part, std::uint64_t limit) {
  // sheet_failure_cause looks for the phrase "inflates to more than" in this text.
  return "Invalid workbook: part " + std::string(part) + " inflates to more than " + std::to_string(limit) +
         " bytes";
}

std::string workbook_inflate_budget_spent(std::uint64_t limit) {
  return "Invalid workbook: its parts inflate to more than " + std::to_string(limit) +
         " bytes in all, far more than a workbook of this size holds";
}

namespace {

// substr clamps at the text's end, so a text shorter than `start` simply compares unequal instead
// of throwing.
bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// What a worksheet reader's failure means to a user.
std::string_view sheet_failure_cause(std::string_view reader_text) {
  // The checks run in order, and anything unmatched gets the general cause on the last line. The
  // returned views point at string literals, so they outlive the call.
  if (starts_with(reader_text, "Zip error: ")) return "its data in the file is damaged";
  if (starts_with(reader_text, "Xml error: ")) return "its data in the file is damaged or cut short";
  // This phrase is searched for anywhere in the text, not only at its start, because it follows
  // the "Invalid workbook: part ..." prefix.
  if (reader_text.find("inflates to more than") != std::string_view::npos) return "it is larger than this program reads";
  // These two phrases are also found anywhere in the text.
  if (reader_text.find("missing part") != std::string_view::npos ||
      reader_text.find("has no worksheet part") != std::string_view::npos) {
    return "its data is missing from the file";
  }
  if (starts_with(reader_text, "I/O error: ")) return "the file could not be read";
  return "its data in the file is not valid";
}

std::string sheet_failure(std::string_view sheet, std::string_view what, std::string_view reader_text) {
  // For example, sheet "Q1" with reader text "Zip error: bad crc" gives: Sheet "Q1" cannot be
  // read: its data in the file is damaged (Zip error: bad crc).
  return "Sheet \"" + std::string(sheet) + "\" " + std::string(what) + ": " + std::string(sheet_failure_cause(reader_text)) +
         " (" + std::string(reader_text) + ")";
}

}  // namespace

std::string sheet_unreadable(std::string_view sheet, std::string_view reader_text) {
  return sheet_failure(sheet, "cannot be read", reader_text);
}

std::string sheet_left_out(std::string_view sheet, std::string_view reader_text) {
  return sheet_failure(sheet, "was left out", reader_text);
}

std::string failed_to_open_workbook(std::string_view reader_text) {
  // The loader puts this prefix before a workbook reader's own text.
  return "Failed to open workbook: " + std::string(reader_text);
}

}  // namespace qv::reader_texts
