// The records of a sheet's cell log: how a cell or a row format is written
// as bytes and read back. The same writer serves a sheet parsed in one go
// and each piece a helper thread parses, so a piece's bytes can be appended
// to the log as they stand. The log is cut into segments that start at the
// beginning of a row with a record holding its whole position, so that
// segments can be read back on their own.
#pragma once

#include <cstdint>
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

// Reads records in order from bytes that start at a segment (or at the log's start).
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

}  // namespace qv
