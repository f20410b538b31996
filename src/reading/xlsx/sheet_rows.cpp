#include "reading/xlsx/sheet_rows.h"

#include <algorithm>
#include <cstring>

#include "reading/xlsx/cell_log.h"
#include "reading/xlsx/used_range.h"

namespace qv {
namespace {

// Log record tags: a WorkbookCellKind (0-8), a shared string, or a row style;
// bit 4 marks a record that carries a cell format index.
constexpr std::uint8_t kSharedText = 9;
constexpr std::uint8_t kRowStyle = 10;
constexpr std::uint8_t kHasStyle = 0x10;

struct LoggedCell {
  std::uint8_t tag = 0;
  std::uint32_t row = 0;
  std::uint32_t column = 0;  // 0 for a row style
  std::uint32_t style = 0;
  bool has_style = false;
  WorkbookCell value;
};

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
    header(kRowStyle | kHasStyle, row, 0, xf);
  }
  void cell(const ScannedCell& cell) override {
    const WorkbookCell& value = cell.value;
    if (value.kind == WorkbookCellKind::Empty && !(with_styles_ && cell.style)) return;
    if (value.kind != WorkbookCellKind::Empty) range.include(cell.row, cell.column);
    const bool styled = with_styles_;  // every logged cell keeps its own format (0 without one)
    std::uint8_t tag = cell.shared_index ? kSharedText : static_cast<std::uint8_t>(value.kind);
    header(static_cast<std::uint8_t>(tag | (styled ? kHasStyle : 0)), cell.row, cell.column, cell.style.value_or(0));
    switch (value.kind) {
      case WorkbookCellKind::Empty: break;
      case WorkbookCellKind::Integer: log_.put(&value.integer, 8); break;
      case WorkbookCellKind::Float:
      case WorkbookCellKind::DateTime: log_.put(&value.number, 8); break;
      case WorkbookCellKind::Boolean: {
        const std::uint8_t b = value.boolean ? 1 : 0;
        log_.put(&b, 1);
        break;
      }
      case WorkbookCellKind::Text:
      case WorkbookCellKind::DateTimeIso:
      case WorkbookCellKind::DurationIso:
      case WorkbookCellKind::Error:
        if (cell.shared_index) {
          log_.put(&*cell.shared_index, 4);
        } else {
          const auto size = static_cast<std::uint32_t>(value.text.size());
          log_.put(&size, 4);
          log_.put(value.text.data(), size);
        }
        break;
    }
  }

 private:
  void header(std::uint8_t tag, std::uint32_t row, std::uint32_t column, std::uint32_t style) {
    const std::uint64_t position = (std::uint64_t(row) << 16) | column;
    if (position <= last_position_ && logged_any_) in_order = false;
    last_position_ = position;
    logged_any_ = true;
    char bytes[11];
    bytes[0] = static_cast<char>(tag);
    std::memcpy(bytes + 1, &row, 4);
    const auto column16 = static_cast<std::uint16_t>(column);
    std::memcpy(bytes + 5, &column16, 2);
    std::size_t size = 7;
    if (tag & kHasStyle) {
      std::memcpy(bytes + 7, &style, 4);
      size = 11;
    }
    log_.put(bytes, size);
  }

  CellLog& log_;
  bool with_styles_;
  std::uint64_t last_position_ = 0;
  bool logged_any_ = false;
};

// Decodes one record through `read` (a function reading n bytes in order).
template <typename Read>
bool decode(Read&& read, const SharedStrings& strings, std::string& text_buffer, LoggedCell& out) {
  std::uint8_t tag;
  if (!read(&tag, 1)) return false;
  out = LoggedCell{};
  out.tag = tag & 0x0F;
  out.has_style = (tag & kHasStyle) != 0;
  std::uint16_t column16;
  if (!read(&out.row, 4) || !read(&column16, 2)) return false;
  out.column = column16;
  if (out.has_style && !read(&out.style, 4)) return false;
  WorkbookCell& value = out.value;
  switch (out.tag) {
    case kRowStyle: return true;
    case kSharedText: {
      std::uint32_t index;
      if (!read(&index, 4)) return false;
      value.kind = WorkbookCellKind::Text;
      value.text = strings.at(index).value_or("");
      return true;
    }
    default: break;
  }
  value.kind = static_cast<WorkbookCellKind>(out.tag);
  switch (value.kind) {
    case WorkbookCellKind::Empty: return true;
    case WorkbookCellKind::Integer: return read(&value.integer, 8);
    case WorkbookCellKind::Float:
    case WorkbookCellKind::DateTime: return read(&value.number, 8);
    case WorkbookCellKind::Boolean: {
      std::uint8_t b;
      if (!read(&b, 1)) return false;
      value.boolean = b != 0;
      return true;
    }
    default: {
      std::uint32_t size;
      if (!read(&size, 4)) return false;
      text_buffer.resize(size);
      if (!read(text_buffer.data(), size)) return false;
      value.text = text_buffer;
      return true;
    }
  }
}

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
  std::string text_buffer;
  LoggedCell record;
  if (sink.in_order) {
    if (log.spilled()) {
      auto read = [&](void* out, std::size_t size) { return log.read(out, size); };
      while (decode(read, strings, text_buffer, record) && rows.add(record)) {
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
      while (decode(read, strings, text_buffer, record) && rows.add(record)) {
      }
    }
  } else {
    // Sort the records by position; of two at one position the later wins.
    const std::string_view bytes = log.memory();
    struct Entry {
      std::uint64_t position;
      std::size_t offset;
    };
    std::vector<Entry> entries;
    std::size_t at = 0;
    auto read = [&](void* out, std::size_t size) {
      if (bytes.size() - at < size) return false;
      std::memcpy(out, bytes.data() + at, size);
      at += size;
      return true;
    };
    for (;;) {
      const std::size_t offset = at;
      if (!decode(read, strings, text_buffer, record)) break;
      entries.push_back({(std::uint64_t(record.row) << 16) | record.column, offset});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.position < b.position; });
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i + 1 < entries.size() && entries[i + 1].position == entries[i].position) continue;
      at = entries[i].offset;
      decode(read, strings, text_buffer, record);
      if (!rows.add(record)) break;
    }
  }
  rows.finish();
  result.status = rows.status;
  return result;
}

}  // namespace qv
