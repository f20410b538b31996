#include "reading/xlsx/sheet_rows.h"

#include <algorithm>
#include <cstring>

#include "reading/xlsx/cell_log.h"
#include "reading/xlsx/used_range.h"

namespace qv {
namespace {

// Log records. The tag byte holds a WorkbookCellKind (0-8), a shared string
// or a row style in its low bits; kHasStyle marks a record that carries a
// cell format index, kNextColumn one that sits right of the previous record
// in the same row (its position is then not written). Numbers of positions,
// formats, integers and lengths are written as variable-length integers.
constexpr std::uint8_t kSharedText = 9;
constexpr std::uint8_t kRowStyle = 10;
constexpr std::uint8_t kHasStyle = 0x10;
constexpr std::uint8_t kNextColumn = 0x20;

struct LoggedCell {
  std::uint8_t tag = 0;
  std::uint32_t row = 0;
  std::uint32_t column = 0;  // 0 for a row style
  std::uint32_t style = 0;
  bool has_style = false;
  WorkbookCell value;
};

inline char* put_varint(char* out, std::uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<char>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

class LoggingSink : public SheetCellSink {
 public:
  LoggingSink(CellLog& log, bool with_styles) : log_(log), with_styles_(with_styles) {}

  UsedRange range;
  bool in_order = true;
  std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t>> column_styles;

  void column_style(std::uint32_t first, std::uint32_t last, std::uint32_t xf) override {
    if (with_styles_) column_styles.push_back({{first, last}, xf});
  }
  void row_style(std::uint32_t row, std::uint32_t xf) override {
    if (!with_styles_) return;
    char record[32];
    char* end = header(record, kRowStyle | kHasStyle, row, 0, xf);
    log_.put(record, static_cast<std::size_t>(end - record));
  }
  void cell(const ScannedCell& cell) override {
    const WorkbookCell& value = cell.value;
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
          out = put_varint(out, value.text.size());
          log_.put(record, static_cast<std::size_t>(out - record));
          log_.put(value.text.data(), value.text.size());
          return;
        }
        break;
    }
    log_.put(record, static_cast<std::size_t>(out - record));
  }

 private:
  char* header(char* out, std::uint8_t tag, std::uint32_t row, std::uint32_t column, std::uint32_t style) {
    const std::uint64_t position = (std::uint64_t(row) << 16) | column;
    if (logged_any_ && position <= last_position_) in_order = false;
    const bool next_column = logged_any_ && row == last_row_ && column == last_column_ + 1;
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

  CellLog& log_;
  bool with_styles_;
  std::uint64_t last_position_ = 0;
  std::uint32_t last_row_ = 0, last_column_ = 0;
  bool logged_any_ = false;
};

// Decodes records in order through `read` (a function reading n bytes).
template <typename Read>
class LogDecoder {
 public:
  LogDecoder(Read& read, const SharedStrings& strings) : read_(read), strings_(strings) {}

  // Sets the position a following "next column" record continues from.
  void continue_from(std::uint32_t row, std::uint32_t column) {
    row_ = row;
    column_ = column;
  }

  bool next(LoggedCell& out) {
    std::uint8_t tag;
    if (!read_(&tag, 1)) return false;
    out = LoggedCell{};
    out.tag = tag & 0x0F;
    out.has_style = (tag & kHasStyle) != 0;
    if (tag & kNextColumn) {
      ++column_;
    } else {
      std::uint64_t row, column;
      if (!varint(row) || !varint(column)) return false;
      row_ = static_cast<std::uint32_t>(row);
      column_ = static_cast<std::uint32_t>(column);
    }
    out.row = row_;
    out.column = column_;
    if (out.has_style) {
      std::uint64_t style;
      if (!varint(style)) return false;
      out.style = static_cast<std::uint32_t>(style);
    }
    WorkbookCell& value = out.value;
    if (out.tag == kRowStyle) return true;
    if (out.tag == kSharedText) {
      std::uint64_t index;
      if (!varint(index)) return false;
      value.kind = WorkbookCellKind::Text;
      value.text = strings_.at(static_cast<std::size_t>(index)).value_or("");
      return true;
    }
    value.kind = static_cast<WorkbookCellKind>(out.tag);
    switch (value.kind) {
      case WorkbookCellKind::Empty: return true;
      case WorkbookCellKind::Integer: {
        std::uint64_t bits;
        if (!varint(bits)) return false;
        value.integer = static_cast<std::int64_t>(bits >> 1) ^ -static_cast<std::int64_t>(bits & 1);
        return true;
      }
      case WorkbookCellKind::Float:
      case WorkbookCellKind::DateTime: return read_(&value.number, 8);
      case WorkbookCellKind::Boolean: {
        std::uint8_t b;
        if (!read_(&b, 1)) return false;
        value.boolean = b != 0;
        return true;
      }
      default: {
        std::uint64_t size;
        if (!varint(size)) return false;
        text_.resize(static_cast<std::size_t>(size));
        if (!read_(text_.data(), text_.size())) return false;
        value.text = text_;
        return true;
      }
    }
  }

 private:
  bool varint(std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      std::uint8_t byte;
      if (!read_(&byte, 1)) return false;
      value |= std::uint64_t(byte & 0x7F) << shift;
      if (!(byte & 0x80)) return true;
    }
    return false;
  }

  Read& read_;
  const SharedStrings& strings_;
  std::uint32_t row_ = 0, column_ = 0;
  std::string text_;
};

// Builds the rows of the used range from records in (row, column) order.
class RowAssembler {
 public:
  RowAssembler(const UsedRange& range, const XlsxWorkbook& workbook, bool with_styles, WorkbookCellConverter convert,
               const std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t>>& column_styles,
               const SheetRowCallback& on_row)
      : range_(range), styles_(workbook.styles()), with_styles_(with_styles), convert_(convert), on_row_(on_row),
        width_(range.last_column - range.first_column + 1), empty_value_(convert(WorkbookCell{})),
        next_row_(range.first_row) {
    values_.assign(width_, empty_value_);
    if (with_styles_) {
      column_defaults_.assign(width_, &styles_.style(0));
      for (const auto& [span, xf] : column_styles) {
        for (std::uint32_t c = std::max(span.first, range.first_column); c <= std::min(span.second, range.last_column);
             ++c) {
          column_defaults_[c - range.first_column] = &styles_.style(xf);
        }
      }
      row_styles_ = column_defaults_;
    }
  }

  // False once no further record can matter (past the range's last row).
  bool add(const LoggedCell& record) {
    if (!status.is_ok()) return false;
    if (record.row < range_.first_row) return true;
    if (record.row > range_.last_row) return false;
    emit_through(record.row);
    if (!status.is_ok()) return false;
    if (!open_) open(record.row);
    if (record.tag == kRowStyle) {
      if (with_styles_) std::fill(row_styles_.begin(), row_styles_.end(), &styles_.style(record.style));
      return true;
    }
    if (record.column < range_.first_column || record.column > range_.last_column) return true;
    const std::size_t index = record.column - range_.first_column;
    values_[index] = convert_(record.value);
    if (with_styles_) row_styles_[index] = &styles_.style(record.style);
    return true;
  }

  void finish() {
    if (status.is_ok()) emit_through(range_.last_row + 1);
  }

  Status status;

 private:
  void open(std::uint32_t row) {
    open_ = true;
    open_row_ = row;
  }
  // Hands out every row before `row`.
  void emit_through(std::uint32_t row) {
    while (next_row_ < row && next_row_ <= range_.last_row) {
      if (!open_ || open_row_ != next_row_) open(next_row_);
      status = on_row_(values_, with_styles_ ? &row_styles_ : nullptr);
      std::fill(values_.begin(), values_.end(), empty_value_);
      if (with_styles_) row_styles_ = column_defaults_;
      open_ = false;
      ++next_row_;
      if (!status.is_ok()) return;
    }
  }

  const UsedRange& range_;
  const StylesTable& styles_;
  bool with_styles_;
  WorkbookCellConverter convert_;
  const SheetRowCallback& on_row_;
  std::size_t width_;
  CellValue empty_value_;
  std::uint32_t next_row_;
  bool open_ = false;
  std::uint32_t open_row_ = 0;
  std::vector<CellValue> values_;
  std::vector<const CellStyle*> column_defaults_, row_styles_;
};

}  // namespace

SheetReadResult read_sheet_rows(const XlsxWorkbook& workbook, std::size_t sheet_index, bool with_styles,
                                WorkbookCellConverter convert, const SheetRowCallback& on_row) {
  SheetReadResult result;
  CellLog log;
  LoggingSink sink(log, with_styles);
  if (Status scanned = workbook.scan(sheet_index, sink); !scanned) {
    result.sheet_unreadable = true;
    if (workbook.inflate_budget_spent()) result.status = scanned;
    return result;
  }
  if (Status finished = log.finish(); !finished) {
    result.status = finished;
    return result;
  }
  if (sink.range.empty) return result;
  if (!sink.in_order && log.spilled()) {
    // Cells out of order can only be put right in memory.
    result.sheet_unreadable = true;
    return result;
  }

  RowAssembler rows(sink.range, workbook, with_styles, convert, sink.column_styles, on_row);
  const SharedStrings& strings = workbook.shared_strings();
  LoggedCell record;
  if (log.spilled()) {
    auto read = [&](void* out, std::size_t size) { return log.read(out, size); };
    LogDecoder decoder(read, strings);
    while (decoder.next(record) && rows.add(record)) {
    }
  } else {
    const std::string_view bytes = log.memory();
    std::size_t at = 0;
    auto read = [&](void* out, std::size_t size) {
      if (bytes.size() - at < size) return false;
      std::memcpy(out, bytes.data() + at, size);
      at += size;
      return true;
    };
    LogDecoder decoder(read, strings);
    if (sink.in_order) {
      while (decoder.next(record) && rows.add(record)) {
      }
    } else {
      // Sort the records by position; of two at one position the later wins.
      struct Entry {
        std::uint64_t position;
        std::size_t offset;
      };
      std::vector<Entry> entries;
      for (;;) {
        const std::size_t offset = at;
        if (!decoder.next(record)) break;
        entries.push_back({(std::uint64_t(record.row) << 16) | record.column, offset});
      }
      std::stable_sort(entries.begin(), entries.end(),
                       [](const Entry& a, const Entry& b) { return a.position < b.position; });
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1].position == entries[i].position) continue;
        at = entries[i].offset;
        const std::uint32_t row = static_cast<std::uint32_t>(entries[i].position >> 16);
        const std::uint32_t column = static_cast<std::uint32_t>(entries[i].position & 0xFFFF);
        decoder.continue_from(row, column - 1);
        decoder.next(record);
        if (!rows.add(record)) break;
      }
    }
  }
  rows.finish();
  result.status = rows.status;
  return result;
}

}  // namespace qv
