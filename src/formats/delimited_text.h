// Delimited text records (CSV, TSV, space-separated TXT) after RFC 4180.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr char kCsvDelimiter = ',';
inline constexpr char kTsvDelimiter = '\t';
inline constexpr char kTxtDelimiter = ' ';

// Appends one field, in double quotes (inner quotes doubled) only when it
// holds the delimiter, a double quote, CR or LF.
void append_delimited_field(std::string& out, std::string_view field, char delimiter);

// Appends one record: the fields separated by `delimiter`, ended by LF. A
// record that holds no characters at all (no fields, or one empty field) is
// written as two double quotes, so it still reads back as a record.
void append_delimited_record(std::string& out, const std::vector<std::string>& fields, char delimiter);

}  // namespace qv
