/*
 * Encodes a sheet's cells and row formats as compact byte records and tracks what the log's reader
 * needs about them. Each record is a tag byte, then a row and column written as varints unless the
 * record sits right after the previous one in the same row, then an optional format index and the
 * value. header() keeps the position state, the in-order flag and the segment list for every
 * record. continue_with() joins a piece written by its own writer onto this one. It shifts the
 * piece's segment offsets by the bytes already taken out, so take_bytes() must be called before
 * it.
 */
#include "reading/xlsx/cell_log_records.h"

#include <cstring>

namespace qv {
namespace {

using namespace cell_log_format;

// A segment ends at the first row that starts this many bytes or rows after its start.
constexpr std::uint64_t kSegmentBytes = 256u << 10;
constexpr std::uint64_t kSegmentRows = 64;

// Seven bits per byte, low bits first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02. A uint32 takes at most 5 bytes.
inline char* put_varint(char* out, std::uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<char>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

// Sorts by row, then column; a column must fit in 16 bits or it spills into the row bits.
std::uint64_t position_of(std::uint32_t row, std::uint32_t column) { return (std::uint64_t(row) << 16) | column; }

}  // namespace

void append_positioned_record(std::string& out, std::string_view record, std::uint32_t row, std::uint32_t column) {
  if (record.empty()) return;
  const auto tag = static_cast<std::uint8_t>(record[0]);
  std::size_t at = 1;
  // A record that holds its own position has it skipped here, so that only the given one is
  // written.
  if (!(tag & kNextColumn)) {
    std::uint64_t skipped;
    get_varint(record.data(), record.size(), at, skipped);
    get_varint(record.data(), record.size(), at, skipped);
  }
  // Holds a tag byte and two uint32 varints of at most 5 bytes each.
  char header[24];
  char* end = header;
  *end++ = static_cast<char>(tag & ~kNextColumn);
  end = put_varint(end, row);
  end = put_varint(end, column);
  out.append(header, static_cast<std::size_t>(end - header));
  out.append(record.substr(at));
}

void CellLogWriter::row_style(std::uint32_t row, std::uint32_t xf) {
  // A row's format is logged at column 0, ahead of that row's cells in position order.
  if (!with_styles_) return;
  char record[32];
  char* end = header(record, kLoggedRowStyle | kHasStyle, row, 0, xf);
  bytes.append(record, static_cast<std::size_t>(end - record));
}

void CellLogWriter::cell(const ScannedCell& cell) {
  const WorkbookCell& value = cell.value;
  // An empty cell is logged only to keep its format, and it does not widen the used range.
  if (value.kind == WorkbookCellKind::Empty && !(with_styles_ && cell.style)) return;
  if (value.kind != WorkbookCellKind::Empty) range.include(cell.row, cell.column);
  // With styles every logged cell keeps its own format (0 without one).
  const std::uint8_t kind = cell.shared_index ? kSharedText : static_cast<std::uint8_t>(value.kind);
  char record[48];
  char* out = header(record, static_cast<std::uint8_t>(kind | (with_styles_ ? kHasStyle : 0)), cell.row, cell.column,
                     cell.style.value_or(0));
  switch (value.kind) {
    case WorkbookCellKind::Empty: break;
    case WorkbookCellKind::Integer: {
      const auto bits = static_cast<std::uint64_t>(value.integer);
      // Zigzag encoding, so that small negative numbers stay short: -3 becomes 5 and 3 becomes 6.
      out = put_varint(out, (bits << 1) ^ static_cast<std::uint64_t>(value.integer >> 63));
      break;
    }
    case WorkbookCellKind::Float:
    case WorkbookCellKind::DateTime:
      std::memcpy(out, &value.number, 8);
      out += 8;
      break;
    case WorkbookCellKind::Boolean: *out++ = value.boolean ? 1 : 0; break;
    case WorkbookCellKind::Text:
    case WorkbookCellKind::DateTimeIso:
    case WorkbookCellKind::DurationIso:
    case WorkbookCellKind::Error:
      if (cell.shared_index) {
        out = put_varint(out, *cell.shared_index);
      } else {
        // The text can outgrow the fixed buffer, so the header goes out first and the text follows
        // it directly.
        out = put_varint(out, value.text.size());
        bytes.append(record, static_cast<std::size_t>(out - record));
        bytes.append(value.text);
        return;
      }
      break;
  }
  bytes.append(record, static_cast<std::size_t>(out - record));
}

char* CellLogWriter::header(char* out, std::uint8_t tag, std::uint32_t row, std::uint32_t column, std::uint32_t style) {
  const std::uint64_t position = position_of(row, column);
  // A repeated or earlier position marks the log as needing a sort.
  if (logged_any_ && position <= last_position_) in_order = false;
  // Only a cell exactly one column right of the last, in the same row, drops its position.
  const bool next_column = logged_any_ && row == last_row_ && column == last_column_ + 1;
  if (!logged_any_ || row != last_row_) {
    // A row starts: its record holds the whole position, so a segment may start here.
    const std::uint64_t at = written();
    // The first row always opens a segment. After that, a new one opens once 256 KiB or 64 rows
    // have passed since the last.
    if (segments.empty() || at - segment_offset_ >= kSegmentBytes ||
        rows_started_ - segment_rows_before_ >= kSegmentRows) {
      segments.push_back({at, rows_started_});
      segment_offset_ = at;
      segment_rows_before_ = rows_started_;
    }
    ++rows_started_;
  }
  if (!logged_any_) {
    first_position_ = position;
    first_row_ = row;
  }
  last_position_ = position;
  last_row_ = row;
  last_column_ = column;
  logged_any_ = true;
  *out++ = static_cast<char>(tag | (next_column ? kNextColumn : 0));
  if (!next_column) {
    out = put_varint(out, row);
    out = put_varint(out, column);
  }
  if (tag & kHasStyle) out = put_varint(out, style);
  return out;
}

void CellLogWriter::continue_with(const CellLogWriter& piece) {
  if (!piece.logged_any_) return;
  // The piece must start after this writer's last position for the joined log to stay in order.
  if (logged_any_ && piece.first_position_ <= last_position_) in_order = false;
  in_order = in_order && piece.in_order;
  if (!piece.range.empty) {
    range.include(piece.range.first_row, piece.range.first_column);
    range.include(piece.range.last_row, piece.range.last_column);
  }
  // The piece's first segment starts a row here only when the piece does not
  // carry on this writer's last row.
  const bool starts_row = !logged_any_ || piece.first_row_ != last_row_;
  // A piece that carries on the last row begins mid-row, so its first segment start is not a row
  // start here.
  for (std::size_t i = starts_row ? 0 : 1; i < piece.segments.size(); ++i) {
    segments.push_back({taken_ + piece.segments[i].offset, rows_started_ + piece.segments[i].rows_before});
  }
  if (!segments.empty()) {
    segment_offset_ = segments.back().offset;
    segment_rows_before_ = segments.back().rows_before;
  }
  // The piece's bytes are counted as if already appended after this writer's.
  taken_ += piece.written();
  rows_started_ += piece.rows_started_;
  if (!logged_any_) {
    first_position_ = piece.first_position_;
    first_row_ = piece.first_row_;
  }
  last_position_ = piece.last_position_;
  last_row_ = piece.last_row_;
  last_column_ = piece.last_column_;
  logged_any_ = true;
}

void CellLogWriter::clear() {
  const bool with_styles = with_styles_;
  // Moving the buffers out and back lets the new writer reuse their capacity.
  std::string kept = std::move(bytes);
  std::vector<LogSegment> kept_segments = std::move(segments);
  *this = CellLogWriter(with_styles);
  bytes = std::move(kept);
  bytes.clear();
  segments = std::move(kept_segments);
  segments.clear();
}

}  // namespace qv
