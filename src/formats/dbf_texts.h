// Failure texts of the DBF encoder.
#pragma once

#include <string>
#include <string_view>

namespace qv::dbf_texts {

inline std::string field_name_too_long(std::string_view name) {
  return "The DBF field name " + std::string(name) + " is longer than 11 bytes";
}

inline constexpr std::string_view kFieldNameInvalid = "A DBF field name must be 1 to 11 bytes without NUL";

inline std::string field_length_invalid(std::string_view name) {
  return "The DBF field " + std::string(name) + " must be 1 to 255 bytes long";
}

inline std::string too_many_fields(std::size_t count) {
  return "A DBF table holds at most 2046 fields; this one would need " + std::to_string(count);
}

inline std::string record_too_long(std::size_t length) {
  return "A DBF record holds at most 65535 bytes; this one would need " + std::to_string(length);
}

inline constexpr std::string_view kTooManyRecords = "A DBF table holds at most 4294967295 records";

// The rows read for the table's layout and the rows then written differ (the
// source file changed between the two readings).
inline constexpr std::string_view kRowsChanged = "The source rows changed while the DBF table was written";

}  // namespace qv::dbf_texts
