#include "loading/stream_workbook.h"

#include "core/json_writer.h"
#include "loading/preview_rows.h"
#include "loading/sheet_events.h"
#include "loading/sheet_preview.h"
#include "reading/read_source_rows.h"
#include "reading/reader_texts.h"
#include "reading/source_kind.h"
#include "reading/xlsx/xlsx_workbook.h"

namespace qv {
namespace {

// A text source: one sheet "Data" of at most 500 rows. Its row count is not
// counted (the page is told 500). Rows read before a failure are still sent.
Status stream_text_source(EventSink& app, const std::string& path) {
  app.emit(kSheetMetaEvent, sheet_meta_payload(path, "Data", PREVIEW_ROW_LIMIT));
  PreviewRows preview;
  const Status read = read_source_rows(path, [&](std::string_view sheet, const std::vector<CellValue>& row) {
    return collect_preview_row(preview, sheet, row);
  });
  JsonWriter data;
  data.begin_array();
  for (const auto& row : preview.rows) {
    data.begin_array();
    for (const CellValue& value : row) data.cell(value);
    data.end_array();
  }
  data.end_array();
  app.emit(kSheetChunkEvent, sheet_chunk_payload(path, "Data", data.text(), "null"));
  app.emit(kFileDoneEvent, text_payload(path));
  if (!read && read.message() != reader_texts::kPreviewLimitReached) return read;
  return Status::ok();
}

// The JSON text of each cell format's CellStyle, built once per format.
class StyleTexts {
 public:
  StyleTexts(const StylesTable& styles, bool enabled) : styles_(styles), enabled_(enabled) {}
  std::string_view text(std::uint32_t xf) {
    if (!enabled_) return "{}";
    if (xf >= kCachedFormats) return cache_other_ = cell_style_json_text(styles_.style(xf));
    if (xf >= texts_.size()) texts_.resize(xf + 1);
    if (!texts_[xf]) texts_[xf] = cell_style_json_text(styles_.style(xf));
    return *texts_[xf];
  }

 private:
  static constexpr std::uint32_t kCachedFormats = 1u << 16;
  const StylesTable& styles_;
  bool enabled_;
  std::vector<std::optional<std::string>> texts_;
  std::string cache_other_;
};

// Writes the data rows and style rows of a scanned sheet's first 500 rows.
void write_sheet_rows(const SheetPreview& sheet, StyleTexts& styles, std::string& data_json, std::string& styles_json) {
  JsonWriter data, style_rows;
  data.begin_array();
  style_rows.begin_array();
  const UsedRange& range = sheet.range();
  if (!range.empty) {
    const std::uint32_t width = range.last_column - range.first_column + 1;
    const std::uint64_t last = std::min<std::uint64_t>(range.last_row, std::uint64_t(range.first_row) + PREVIEW_ROW_LIMIT - 1);
    // Formats of positions without a cell: the column's, else the default.
    std::vector<std::uint32_t> column_formats(width, 0);
    for (std::uint32_t i = 0; i < width; ++i) column_formats[i] = sheet.column_format(range.first_column + i).value_or(0);
    std::vector<const CellValue*> values(width);
    std::vector<std::uint32_t> formats(width);
    static const CellValue null_value;
    for (std::uint64_t r = range.first_row; r <= last; ++r) {
      std::fill(values.begin(), values.end(), &null_value);
      formats = column_formats;
      auto it = sheet.rows().find(static_cast<std::uint32_t>(r));
      if (it != sheet.rows().end()) {
        if (it->second.style) std::fill(formats.begin(), formats.end(), *it->second.style);
        for (const SheetPreview::Cell& cell : it->second.cells) {
          if (cell.column < range.first_column || cell.column > range.last_column) continue;
          values[cell.column - range.first_column] = &cell.value;  // a later cell at one position wins
          formats[cell.column - range.first_column] = cell.style;
        }
      }
      data.begin_array();
      style_rows.begin_array();
      for (std::uint32_t i = 0; i < width; ++i) {
        data.cell(*values[i]);
        style_rows.raw(styles.text(formats[i]));
      }
      data.end_array();
      style_rows.end_array();
    }
  }
  data.end_array();
  style_rows.end_array();
  data_json = data.take();
  styles_json = style_rows.take();
}

Status stream_workbook_source(EventSink& app, const std::string& path) {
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
  std::string data_json, styles_json;
  for (std::size_t i = 0; i < workbook.sheets().size(); ++i) {
    const std::string& name = workbook.sheets()[i].name;
    SheetPreview sheet(PREVIEW_ROW_LIMIT, with_styles);
    if (!workbook.scan(i, sheet)) continue;  // a sheet that cannot be read is left out
    app.emit(kSheetMetaEvent, sheet_meta_payload(path, name, sheet.range().rows()));
    write_sheet_rows(sheet, style_texts, data_json, styles_json);
    app.emit(kSheetChunkEvent, sheet_chunk_payload(path, name, data_json, styles_json));
  }
  app.emit(kFileDoneEvent, text_payload(path));
  return Status::ok();
}

}  // namespace

Status stream_workbook(EventSink& app, const std::string& path) {
  const SourceKind kind = source_kind_of(path);
  if (kind == SourceKind::CommaText || kind == SourceKind::TabText) return stream_text_source(app, path);
  return stream_workbook_source(app, path);
}

}  // namespace qv
