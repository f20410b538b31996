// dBase III tables (no memo) of character fields, as bytes: the header with
// its field descriptors, records, and the end-of-file mark. Texts are stored
// as their UTF-8 bytes unchanged; the header's language driver byte is 0xF0,
// so readers are told the encoding rather than guessing a code page.
//
// Layout: header (32 bytes) | one 32-byte descriptor per field | 0x0D |
// records (0x20, then each field's bytes filled with spaces) | 0x1A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace qv {

inline constexpr std::size_t kDbfMaxFieldLength = 255;
inline constexpr std::size_t kDbfMaxFieldNameBytes = 11;
// The header and record lengths are 16-bit: 32 * fields + 33 and
// 1 + the sum of the field lengths must stay at or below 65,535.
inline constexpr std::size_t kDbfMaxFields = 2046;
inline constexpr std::size_t kDbfMaxRecordLength = 65535;
inline constexpr char kDbfEndOfFile = 0x1A;

struct DbfField {
  std::string name;        // 1 to 11 bytes, no NUL
  std::uint8_t length = 1;  // 1 to 255 bytes
};

// Date of last update, as the header stores it.
struct DbfDate {
  int year = 1900;  // 1900 to 2155
  int month = 1;
  int day = 1;
};

DbfDate dbf_today_utc();

// "Col" followed by `position` in decimal: the field names of exported tables.
std::string dbf_column_field_name(std::size_t position);

// The fields of an exported table: one per cell position, named by
// dbf_column_field_name, as long as `widths` says (each 1 to 255). Readers
// refuse a table without fields, so no positions give one field "Col0" of
// length 1.
std::vector<DbfField> dbf_column_fields(const std::vector<std::size_t>& widths);

// Whether the fields make a table: names of 1 to 11 bytes without NUL,
// lengths 1 to 255, and header and record lengths within 16 bits.
// Failure: a text of dbf_texts.
Status check_dbf_fields(const std::vector<DbfField>& fields);

// The header, the descriptors and the terminator, for `record_count`
// records. The fields must have passed check_dbf_fields.
std::string dbf_header(const std::vector<DbfField>& fields, std::uint32_t record_count, DbfDate date);

// The longest start of `text` of at most `max_bytes` bytes that does not end
// inside a UTF-8 character.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

inline constexpr char kDbfRecordNotDeleted = ' ';
static_assert(kDbfRecordNotDeleted == ' ', "a record filled with spaces holds the deletion flag too");

// A record's length: the deletion flag and every field.
std::size_t dbf_record_length(const std::vector<DbfField>& fields);

// Writes one record's values into `record`, dbf_record_length(fields) bytes
// already filled with spaces (which stand for the deletion flag and every
// field's filling): for each field k below `count` its value value_at(k), cut
// to the field length at a character boundary.
template <typename ValueAt>
void place_dbf_record_of(char* record, const std::vector<DbfField>& fields, std::size_t count, ValueAt value_at) {
  char* field = record + 1;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k < count) {
      const std::string_view value = utf8_prefix(value_at(k), fields[k].length);
      value.copy(field, value.size());
    }
    field += fields[k].length;
  }
}

// Appends one record: the deletion flag (a space), then for each field k its
// value (value_at(k) for k below `count`, else the empty text), cut to the
// field length at a character boundary and filled with spaces.
template <typename ValueAt>
void append_dbf_record_of(std::string& out, const std::vector<DbfField>& fields, std::size_t count, ValueAt value_at) {
  const std::size_t start = out.size();
  out.resize(start + dbf_record_length(fields), ' ');
  place_dbf_record_of(out.data() + start, fields, count, value_at);
}

// The same with the values values[k].
void append_dbf_record(std::string& out, const std::vector<DbfField>& fields, const std::vector<std::string>& values);

}  // namespace qv
