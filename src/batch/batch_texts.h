// Every text of the batch export ("export_batch_data") that is the batch's
// own, built in one place. The folder failure text is shared with the sheet
// export (export/export_texts.h); I/O failures are io_error_to_text's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::batch_texts {

inline constexpr std::string_view kNoSourceFiles = "No source files provided";

// A destination that is one of the sources, by another name or the same:
// writing it would destroy the rows still to be read.
inline std::string destination_is_a_source(std::string_view destination, std::string_view source) {
  return "Cannot export into " + std::string(destination) + ": it is the same file as the source " +
         std::string(source);
}

// The whole content of the file for an identifier that names no format.
inline std::string format_note(std::string_view identifier) {
  return "Data exported in basic " + std::string(identifier) + " format.\n";
}

// A delimited record whose field count differs from the first record's.
inline std::string csv_field_count_mismatch(std::size_t fields, std::size_t first_record_fields) {
  return "CSV error: found record with " + std::to_string(fields) + " fields, but the previous record has " +
         std::to_string(first_record_fields) + " fields";
}

// The one "log-message" of a DBF export whose texts had to be cut.
inline constexpr std::string_view kDbfTruncationWarning =
    "WARNING: DBF limit reached (255 chars). Some cells were truncated.";

// A PDF table row whose cell count is not the table's column count.
inline std::string invalid_pdf_table_row(std::size_t columns, std::size_t cells) {
  return "Invalid table row: Expected " + std::to_string(columns) + " elements in table row, received " +
         std::to_string(cells);
}

}  // namespace qv::batch_texts
