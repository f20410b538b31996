/*
 * Builds the bytes of a dBase table of character fields. check_dbf_fields validates a field list,
 * and dbf_header writes the header and descriptors from it. Each record is then appended at
 * dbf_record_length bytes, with utf8_prefix cutting every value to its field without splitting a
 * character.
 */
#include "formats/dbf_table.h"

#include <algorithm>
#include <ctime>

#include "formats/dbf_texts.h"

namespace qv {
namespace {

constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kDescriptorBytes = 32;
constexpr unsigned char kVersionNoMemo = 0x03;
constexpr unsigned char kLanguageDriver = 0xF0;
constexpr unsigned char kHeaderTerminator = 0x0D;

// Little-endian, low byte first: 300 is written as 44 then 1; bits above 16 are dropped.
void put_u16(std::string& out, std::size_t at, std::size_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put_u32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// One byte for the deletion flag plus every field: lengths 10 and 5 give 16.
std::size_t dbf_record_length(const std::vector<DbfField>& fields) {
  std::size_t length = 1;
  for (const auto& field : fields) length += field.length;
  return length;
}

DbfDate dbf_today_utc() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return DbfDate{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday};
}

std::string dbf_column_field_name(std::size_t position) { return "Col" + std::to_string(position); }

std::vector<DbfField> dbf_column_fields(const std::vector<std::size_t>& widths) {
  std::vector<DbfField> fields;
  fields.reserve(std::max<std::size_t>(widths.size(), 1));
  for (std::size_t k = 0; k < widths.size(); ++k) {
    fields.push_back(DbfField{dbf_column_field_name(k), static_cast<std::uint8_t>(widths[k])});
  }
  if (fields.empty()) fields.push_back(DbfField{dbf_column_field_name(0), 1});
  return fields;
}

// Checks run in order: the field count, then each field's name length, name content and length,
// and the total record length last, so the first rule broken names the failure.
Status check_dbf_fields(const std::vector<DbfField>& fields) {
  if (fields.size() > kDbfMaxFields) return Status::failure(dbf_texts::too_many_fields(fields.size()));
  for (const auto& field : fields) {
    if (field.name.size() > kDbfMaxFieldNameBytes) return Status::failure(dbf_texts::field_name_too_long(field.name));
    if (field.name.empty() || field.name.find('\0') != std::string::npos) {
      return Status::failure(std::string(dbf_texts::kFieldNameInvalid));
    }
    if (field.length == 0) return Status::failure(dbf_texts::field_length_invalid(field.name));
  }
  if (const std::size_t length = dbf_record_length(fields); length > kDbfMaxRecordLength) {
    return Status::failure(dbf_texts::record_too_long(length));
  }
  return Status::ok();
}

std::string dbf_header(const std::vector<DbfField>& fields, std::uint32_t record_count, DbfDate date) {
  // Fixed header, one descriptor per field and the terminator byte: two fields give 32 + 64 + 1 =
  // 97.
  const std::size_t header_length = kHeaderBytes + kDescriptorBytes * fields.size() + 1;
  std::string out(header_length, '\0');
  out[0] = static_cast<char>(kVersionNoMemo);
  // The year is one byte counted from 1900: 2024 becomes 124, and years outside 1900 to 2155 are
  // clamped.
  out[1] = static_cast<char>(std::clamp(date.year - 1900, 0, 255));
  out[2] = static_cast<char>(date.month);
  out[3] = static_cast<char>(date.day);
  put_u32(out, 4, record_count);
  put_u16(out, 8, header_length);
  put_u16(out, 10, dbf_record_length(fields));
  out[29] = static_cast<char>(kLanguageDriver);
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::size_t at = kHeaderBytes + kDescriptorBytes * k;
    const std::string& name = fields[k].name;
    // The name fills the descriptor's first bytes, at most 11; the rest stay NUL from the
    // zero-filled string, as do all offsets not set here.
    std::copy_n(name.begin(), std::min(name.size(), kDbfMaxFieldNameBytes), out.begin() + at);
    out[at + 11] = 'C';
    out[at + 16] = static_cast<char>(fields[k].length);
  }
  out[header_length - 1] = static_cast<char>(kHeaderTerminator);
  return out;
}

void append_dbf_record(std::string& out, const std::vector<DbfField>& fields, const std::vector<std::string>& values) {
  // Each field k below values.size() takes values[k]; missing values leave their fields as spaces,
  // and surplus values are ignored.
  append_dbf_record_of(out, fields, values.size(), [&values](std::size_t k) -> std::string_view { return values[k]; });
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Step back over continuation bytes (10xxxxxx) to the start of the
  // character that the cut would split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // For "aé" (é is two bytes) and max_bytes 2, text[2] is a continuation byte, so end steps back
  // to 1 and the result is "a".
  return text.substr(0, end);
}

}  // namespace qv
