#include "export/pdf_sheets.h"

#include <algorithm>

#include "export/export_row_source.h"
#include "export/hex_color.h"
#include "formats/pdf_table_document.h"
#include "formats/pdf_texts.h"

namespace qv {
namespace {

// Bold, italic, text colour and alignment of a cell style object. A cell whose
// text takes its own colour also gets its fill, so light text on a dark fill
// stays readable; other keys (sizes, families, decorations, borders) do not
// reach the PDF.
PdfCellStyle pdf_cell_style(const nlohmann::json* style) {
  PdfCellStyle out;
  if (style == nullptr || !style->is_object()) return out;
  auto text_of = [&](const char* key) -> const std::string* {
    auto found = style->find(key);
    return found != style->end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
  };
  if (const auto* weight = text_of("fontWeight")) out.bold = *weight == "bold";
  if (const auto* font_style = text_of("fontStyle")) out.italic = *font_style == "italic";
  if (const auto* color = text_of("color")) {
    if (auto rgb = parse_hex_color(*color)) {
      out.red = rgb->red;
      out.green = rgb->green;
      out.blue = rgb->blue;
      if (const auto* fill = text_of("backgroundColor")) {
        if (auto fill_rgb = parse_hex_color(*fill)) {
          out.filled = true;
          out.fill_red = fill_rgb->red;
          out.fill_green = fill_rgb->green;
          out.fill_blue = fill_rgb->blue;
        }
      }
    }
  }
  if (const auto* align = text_of("textAlign")) {
    out.align = *align == "right" ? PdfAlign::Right : *align == "center" ? PdfAlign::Center : PdfAlign::Left;
  }
  return out;
}

// Column count: the widest row (so no cell of a ragged row is dropped), at
// least 1; shorter rows get empty cells. Weights: the longest text of each
// column in bytes.
PdfTable finish_table(std::vector<std::vector<PdfCell>> rows) {
  std::size_t columns = 1;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  PdfTable table;
  table.weights.assign(columns, 0.0);
  for (auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      table.weights[c] = std::max(table.weights[c], static_cast<double>(row[c].text.size()));
    }
    row.resize(columns);
  }
  table.rows = std::move(rows);
  return table;
}

}  // namespace

Status write_pdf_sheets(SheetExportRun& run) {
  auto fonts = load_roboto_family();
  if (!fonts) return fonts.status();

  PdfTableDocument document;
  document.title = std::string(pdf_texts::kDocumentTitle);
  for (const auto& sheet : run.sheets) {
    std::vector<std::vector<PdfCell>> rows;
    std::size_t widest = 0;
    Status status = for_each_export_row(sheet, run.columns, run.options, run.appended, [&](const ExportRowView& row) {
      run.progress.before_row();
      // Refused at its first row too wide, before the rest is read.
      if (row.row.cells.size() > kPdfMostColumns) {
        return Status::failure(pdf_texts::too_many_columns(sheet.name, row.row.cells.size(), kPdfMostColumns));
      }
      std::vector<PdfCell> cells;
      cells.reserve(row.row.cells.size());
      for (std::size_t i = 0; i < row.row.cells.size(); ++i) {
        cells.push_back({row.row.cells[i], pdf_cell_style(export_row_cell_style(sheet, row, run.columns, i))});
      }
      widest = std::max(widest, cells.size());
      rows.push_back(std::move(cells));
      return Status::ok();
    });
    if (!status) return status;
    // A sheet without selected rows gets neither heading nor table.
    if (rows.empty()) continue;
    // One size for the whole document: the last sheet with rows sets it.
    document.font_size = pdf_base_font_size(widest);
    document.sections.push_back({pdf_texts::sheet_heading(sheet.name), finish_table(std::move(rows))});
  }

  return render_pdf_table_document(document, fonts.value(), [&](std::string_view bytes) {
    run.out.buffer().append(bytes);
    return run.out.flush_if_full();
  });
}

}  // namespace qv
