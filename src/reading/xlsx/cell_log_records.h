// The records of a sheet's cell log: how a cell or a row format is written
// as bytes and read back. The same writer serves a sheet parsed in one go
// and each piece a helper thread parses, so a piece's bytes can be appended
// to the log as they stand. The log is cut into segments that start at the
// beginning of a row with a record holding its whole position, so that
// segments can be read back on their own.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "reading/workbook_cell.h"
#include "reading/xlsx/sheet_scanner.h"
#include "reading/xlsx/shared_strings.h"
#include "reading/xlsx/used_range.h"

namespace qv {

// The tag of a row format; other records carry a WorkbookCellKind.
inline constexpr std::uint8_t kLoggedRowStyle = 10;

namespace cell_log_format {

// The tag byte holds a WorkbookCellKind (0-8), a shared string or a row
// format in its low bits; kHasStyle marks a record that carries a cell
// format index, kNextColumn one that sits right of the previous record in
// the same row (its position is then not written). Positions, formats,
// integers and lengths are written as variable-length integers.
inline constexpr std::uint8_t kSharedText = 9;
inline constexpr std::uint8_t kHasStyle = 0x10;
inline constexpr std::uint8_t kNextColumn = 0x20;

// Reads a variable-length integer at `at`; false when it runs past `end` or over 64 bits.
inline bool get_varint(const char* data, std::size_t end, std::size_t& at, std::uint64_t& value) {
  if (at < end && !(static_cast<std::uint8_t>(data[at]) & 0x80)) {
    value = static_cast<std::uint8_t>(data[at++]);
    return true;
  }
  value = 0;
  for (int shift = 0; shift < 64 && at < end; shift += 7) {
    const auto byte = static_cast<std::uint8_t>(data[at++]);
    value |= std::uint64_t(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

}  // namespace cell_log_format

// Appends the record `record` (its bytes as the log holds them) to `out` with
// its whole position (row, column as decoded) written, so that it reads back
// on its own, wherever it is put.
void append_positioned_record(std::string& out, std::string_view record, std::uint32_t row, std::uint32_t column);

struct LoggedCell {
  std::uint8_t tag = 0;
  std::uint32_t row = 0;
  std::uint32_t column = 0;  // 0 for a row format
  std::uint32_t style = 0;
  bool has_style = false;
  WorkbookCell value;
};

// Where a segment starts in the log, and how many rows began before it
// (a count that may run high: a row split over two pieces counts twice).
struct LogSegment {
  std::uint64_t offset = 0;
  std::uint64_t rows_before = 0;
};

// Writes records into `bytes` and keeps what the log's reader needs to know
// of them: the used range, whether they came in (row, column) order, where
// segments start.
class CellLogWriter {
 public:
  explicit CellLogWriter(bool with_styles) : with_styles_(with_styles) {}

  void row_style(std::uint32_t row, std::uint32_t xf);
  void cell(const ScannedCell& cell);

  // Takes on the records of `piece` (written by a writer of its own from
  // empty) as if they had been written here: its bytes follow this writer's
  // and are the caller's to append. This writer's own bytes must have been
  // taken out first.
  void continue_with(const CellLogWriter& piece);
  // Counts `bytes` as taken out to the log.
  void take_bytes() {
    taken_ += bytes.size();
    bytes.clear();
  }
  // Empties the writer for another piece, keeping its memory.
  void clear();

  std::uint64_t written() const { return taken_ + bytes.size(); }
  std::uint64_t rows_started() const { return rows_started_; }

  std::string bytes;  // records not yet taken out
  UsedRange range;    // of the cells with a value
  bool in_order = true;
  std::vector<LogSegment> segments;

 private:
  char* header(char* out, std::uint8_t tag, std::uint32_t row, std::uint32_t column, std::uint32_t style);

  bool with_styles_;
  std::uint64_t taken_ = 0;
  std::uint64_t rows_started_ = 0;
  bool logged_any_ = false;
  std::uint64_t first_position_ = 0, last_position_ = 0;
  std::uint32_t first_row_ = 0, last_row_ = 0, last_column_ = 0;
  std::uint64_t segment_offset_ = 0, segment_rows_before_ = 0;
};

// Reads records in order from bytes that start at a segment (or at the log's
// start). Its next() is always inlined, so that a loop over records compiles
// into one with it and the kind of a record is dispatched on once.
class LogDecoder {
 public:
  LogDecoder(std::string_view bytes, const SharedStrings& strings) : bytes_(bytes), strings_(strings) {}

  // Moves to `offset`, where a record continues from (row, column) when it
  // sits right of it.
  void seek(std::size_t offset, std::uint32_t row, std::uint32_t column) {
    at_ = offset;
    row_ = row;
    column_ = column;
  }
  std::size_t offset() const { return at_; }
  // False at the end (or at a record cut short).
  bool next(LoggedCell& out);

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  const SharedStrings& strings_;
  std::uint32_t row_ = 0, column_ = 0;
};

[[gnu::always_inline]] inline bool LogDecoder::next(LoggedCell& out) {
  using namespace cell_log_format;
  // The position is kept in a local while the record is read, and stored on every way out.
  const char* data = bytes_.data();
  const std::size_t end = bytes_.size();
  std::size_t at = at_;
  auto done = [&](bool read) {
    at_ = at;
    return read;
  };
  if (at >= end) return false;
  const auto tag = static_cast<std::uint8_t>(data[at++]);
  out = LoggedCell{};
  out.tag = tag & 0x0F;
  out.has_style = (tag & kHasStyle) != 0;
  if (tag & kNextColumn) {
    ++column_;
  } else {
    std::uint64_t row, column;
    if (!get_varint(data, end, at, row) || !get_varint(data, end, at, column)) return done(false);
    row_ = static_cast<std::uint32_t>(row);
    column_ = static_cast<std::uint32_t>(column);
  }
  out.row = row_;
  out.column = column_;
  if (out.has_style) {
    std::uint64_t style;
    if (!get_varint(data, end, at, style)) return done(false);
    out.style = static_cast<std::uint32_t>(style);
  }
  WorkbookCell& value = out.value;
  if (out.tag == kLoggedRowStyle) return done(true);
  if (out.tag == kSharedText) {
    std::uint64_t index;
    if (!get_varint(data, end, at, index)) return done(false);
    value.kind = WorkbookCellKind::Text;
    value.text = strings_.at(static_cast<std::size_t>(index)).value_or("");
    return done(true);
  }
  value.kind = static_cast<WorkbookCellKind>(out.tag);
  switch (value.kind) {
    case WorkbookCellKind::Empty: return done(true);
    case WorkbookCellKind::Integer: {
      std::uint64_t bits;
      if (!get_varint(data, end, at, bits)) return done(false);
      value.integer = static_cast<std::int64_t>(bits >> 1) ^ -static_cast<std::int64_t>(bits & 1);
      return done(true);
    }
    case WorkbookCellKind::Float:
    case WorkbookCellKind::DateTime:
      if (end - at < 8) return done(false);
      std::memcpy(&value.number, data + at, 8);
      at += 8;
      return done(true);
    case WorkbookCellKind::Boolean:
      if (at >= end) return done(false);
      value.boolean = data[at++] != 0;
      return done(true);
    default: {
      std::uint64_t size;
      if (!get_varint(data, end, at, size) || end - at < size) return done(false);
      value.text = std::string_view(data + at, static_cast<std::size_t>(size));
      at += static_cast<std::size_t>(size);
      return done(true);
    }
  }
}

}  // namespace qv
