#include "loading/stream_workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>

#include "core/json_writer.h"
#include "loading/preview_rows.h"
#include "loading/sheet_events.h"
#include "loading/sheet_preview.h"
#include "reading/loaded_sources.h"
#include "reading/read_source_rows.h"
#include "reading/reader_texts.h"
#include "reading/source_kind.h"
#include "reading/xlsx/xlsx_workbook.h"

namespace qv {
namespace {

// A text source: one sheet "Data" of at most 500 rows. Its rows are all
// counted, so that the page knows when it holds part of the file. A record
// that cannot be read fails the file wherever it lies: the rows read before it
// are still sent, but no "file-done" follows, so the page never takes the file
// as loaded. A failure past the first 500 rows is also remembered, so that an
// export asked for the rows past it anyway fails with the reader's text.
Status stream_text_source(EventSink& app, const std::string& path) {
  PreviewRows preview;
  std::uint64_t total_rows = 0;
  Status read = read_source_rows(path, [&](std::string_view sheet, const std::vector<CellValue>& row) {
    ++total_rows;
    if (preview.count() >= PREVIEW_ROW_LIMIT) return Status::ok();
    return collect_preview_row(preview, sheet, row);
  });
  if (!read && total_rows >= PREVIEW_ROW_LIMIT) remember_unreadable_rows(path, read.message());
  app.emit(kSheetMetaEvent, sheet_meta_payload(path, "Data", total_rows));
  std::string chunk = sheet_chunk_payload_start(path, "Data");
  preview.append_json(chunk);
  chunk += kChunkStylesKey;
  chunk += "null";
  chunk += kChunkEnd;
  app.emit(kSheetChunkEvent, std::move(chunk));
  if (!read && read.message() != reader_texts::kPreviewLimitReached) return read;
  app.emit(kFileDoneEvent, text_payload(path));
  return Status::ok();
}

// The JSON text of each cell format's CellStyle, built once per format.
class StyleTexts {
 public:
  StyleTexts(const StylesTable& styles, bool enabled)
      : styles_(styles), enabled_(enabled), fill_(enabled ? cell_style_json_text(styles.style(0)) : std::string(kEmpty)) {}
  std::string_view text(std::uint32_t xf) {
    if (!enabled_) return kEmpty;
    if (xf >= kCachedFormats) return cache_other_ = cell_style_json_text(styles_.style(xf));
    if (xf >= texts_.size()) texts_.resize(xf + 1);
    if (!texts_[xf]) texts_[xf] = cell_style_json_text(styles_.style(xf));
    return *texts_[xf];
  }

  // The style of a position without a cell, a row style or a column format,
  // which the page gives every position past a style row's end.
  std::string_view fill() const { return fill_; }
  // Whether format `xf` gives a style other than fill().
  bool differs_from_fill(std::uint32_t xf) { return xf != 0 && enabled_ && text(xf) != fill_; }

 private:
  static constexpr std::string_view kEmpty = "{}";
  static constexpr std::uint32_t kCachedFormats = 1u << 16;
  const StylesTable& styles_;
  bool enabled_;
  std::vector<std::optional<std::string>> texts_;
  std::string cache_other_;
  std::string fill_;
};

// The width of the rows sent: up to the last column that holds a value in any
// of the range's first `rows` rows. Columns past it are empty in every row
// sent (a sheet whose used range ends far to the right only in later rows),
// so they and their styles are left out; an ordinary sheet keeps the width of
// its used range.
std::uint32_t sent_width(const SheetPreview& sheet, std::uint64_t rows) {
  const UsedRange& range = sheet.range();
  std::uint32_t width = 0;
  for (auto it = sheet.rows().lower_bound(range.first_row);
       it != sheet.rows().end() && it->first - range.first_row < rows; ++it) {
    for (const SheetPreview::Cell& cell : it->second.cells) {
      if (cell.column < range.first_column || cell.column > range.last_column) continue;
      if (std::holds_alternative<CellNull>(cell.value)) continue;
      width = std::max(width, cell.column - range.first_column + 1);
    }
  }
  return width;
}

// Writes the chunk of a scanned sheet: its first 500 rows of values, then the
// style of every position, straight into the payload text (a sheet may be
// 16,384 columns wide, so nothing is built twice). A row ends at its last
// value and a style row at its last style other than the fill style, written
// after them; the page gives the positions past a row's end null and the fill
// style, so a sparse wide sheet costs what its cells do.
std::string sheet_chunk(const std::string& path, const std::string& name, const SheetPreview& sheet,
                        StyleTexts& styles) {
  std::string out = sheet_chunk_payload_start(path, name);
  const UsedRange& range = sheet.range();
  std::uint64_t rows = 0;
  std::uint32_t width = 0;
  if (!range.empty) {
    rows = std::min<std::uint64_t>(range.rows(), PREVIEW_ROW_LIMIT);
    width = sent_width(sheet, rows);
    out.reserve(out.size() + rows * width * 8 + 64);
  }
  std::vector<const CellValue*> values(width);
  std::vector<std::uint32_t> formats(width), column_formats(width);
  for (std::uint32_t i = 0; i < width; ++i) column_formats[i] = sheet.column_format(range.first_column + i).value_or(0);
  static const CellValue null_value;
  // Fills `values` and `formats` for the range's row `index`.
  auto place_row = [&](std::uint64_t index) {
    std::fill(values.begin(), values.end(), &null_value);
    formats = column_formats;
    auto it = sheet.rows().find(static_cast<std::uint32_t>(range.first_row + index));
    if (it == sheet.rows().end()) return;
    if (it->second.style) std::fill(formats.begin(), formats.end(), *it->second.style);
    for (const SheetPreview::Cell& cell : it->second.cells) {
      if (cell.column < range.first_column || cell.column > range.last_column) continue;
      values[cell.column - range.first_column] = &cell.value;  // a later cell at one position wins
      formats[cell.column - range.first_column] = cell.style;
    }
  };
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) out += kChunkStylesKey;
    out += '[';
    for (std::uint64_t r = 0; r < rows; ++r) {
      place_row(r);
      std::uint32_t end = width;
      if (pass == 0) {
        while (end > 0 && std::holds_alternative<CellNull>(*values[end - 1])) --end;
      } else {
        while (end > 0 && !styles.differs_from_fill(formats[end - 1])) --end;
      }
      if (r > 0) out += ',';
      out += '[';
      for (std::uint32_t i = 0; i < end; ++i) {
        if (i > 0) out += ',';
        if (pass == 0) append_cell_json(out, *values[i]);
        else out += styles.text(formats[i]);
      }
      out += ']';
    }
    out += ']';
  }
  out += kChunkFillStyleKey;
  out += styles.fill();
  out += kChunkEnd;
  return out;
}

Result<std::string> stream_workbook_source(EventSink& app, const std::string& path) {
  auto opened = XlsxWorkbook::open(path);
  if (!opened) {
    std::string message = reader_texts::failed_to_open_workbook(opened.message());
    app.emit(kExcelErrorEvent, text_payload(message));
    return Status::failure(std::move(message));
  }
  const XlsxWorkbook& workbook = *opened.value();
  // Only workbooks named ".xlsx" show their cell styles; others send {} per cell.
  const bool with_styles = has_xlsx_extension(path) && workbook.styles_read();
  StyleTexts style_texts(workbook.styles(), with_styles);
  std::string left_out;
  for (std::size_t i = 0; i < workbook.sheets().size(); ++i) {
    const std::string& name = workbook.sheets()[i].name;
    SheetPreview sheet(PREVIEW_ROW_LIMIT, with_styles);
    if (Status scanned = workbook.scan(i, sheet); !scanned) {
      // A sheet that cannot be read is left out, and the user told why,
      // unless the workbook as a whole inflated past its budget.
      if (!workbook.inflate_budget_spent()) {
        if (!left_out.empty()) left_out += '\n';
        left_out += reader_texts::sheet_left_out(name, scanned.message());
        continue;
      }
      std::string message = reader_texts::failed_to_open_workbook(scanned.message());
      app.emit(kExcelErrorEvent, text_payload(message));
      return Status::failure(std::move(message));
    }
    app.emit(kSheetMetaEvent, sheet_meta_payload(path, name, sheet.range().rows()));
    app.emit(kSheetChunkEvent, sheet_chunk(path, name, sheet, style_texts));
  }
  app.emit(kFileDoneEvent, text_payload(path));
  return left_out;
}

}  // namespace

Result<std::string> stream_workbook(EventSink& app, const std::string& path) {
  const SourceKind kind = source_kind_of(path);
  if (kind == SourceKind::CommaText || kind == SourceKind::TabText) {
    if (Status streamed = stream_text_source(app, path); !streamed) return streamed;
    return std::string();
  }
  return stream_workbook_source(app, path);
}

}  // namespace qv
