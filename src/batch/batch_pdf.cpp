#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "batch/batch_formats.h"
#include "batch/batch_texts.h"
#include "formats/pdf_fonts.h"
#include "formats/pdf_table_document.h"
#include "formats/pdf_texts.h"
#include "reading/field_conversions.h"
#include "reading/workbook_cell.h"

namespace qv {
namespace {

// The accepted rows of every source, grouped by sheet name (compared byte
// for byte) in the order each name was first met.
struct PdfRowCollection {
  std::unordered_map<std::string, std::size_t> group_of_sheet;
  std::vector<std::string> sheet_order;
  std::vector<std::vector<std::vector<std::string>>> rows_by_group;
};

// One table per group: as many columns as the group's first row has cells
// (at least 1), each weighted by its longest text in bytes (at least 1).
// Every row must have exactly that many cells.
Result<PdfTable> group_table(std::vector<std::vector<std::string>>& rows) {
  const std::size_t columns = std::max<std::size_t>(1, rows.front().size());
  PdfTable table;
  table.weights.assign(columns, 1.0);
  table.rows.reserve(rows.size());
  for (auto& row : rows) {
    if (row.size() != columns) return Status::failure(batch_texts::invalid_pdf_table_row(columns, row.size()));
    std::vector<PdfCell> cells(columns);
    for (std::size_t i = 0; i < columns; ++i) {
      table.weights[i] = std::max(table.weights[i], static_cast<double>(row[i].size()));
      cells[i].text = std::move(row[i]);
    }
    table.rows.push_back(std::move(cells));
  }
  std::vector<std::vector<std::string>>().swap(rows);
  return table;
}

}  // namespace

// Nothing is written until every source is read and the whole document is
// laid out: A4 portrait, margins of 10 mm, the heading "Sheet: {name}" and a
// table per sheet name, each followed by a page break.
Status write_pdf_batch(BatchRun& run) {
  PdfRowCollection collection;
  auto collect_pdf_rows = [&](std::string_view sheet_name, const std::vector<CellValue>& cells) {
    auto [group, added] = collection.group_of_sheet.try_emplace(std::string(sheet_name), collection.sheet_order.size());
    if (added) {
      collection.sheet_order.emplace_back(sheet_name);
      collection.rows_by_group.emplace_back();
    }
    std::vector<std::string> texts(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) assign_json_value_text(cells[i], texts[i]);
    collection.rows_by_group[group->second].push_back(std::move(texts));
    return Status::ok();
  };
  BatchPassForm texts_form;
  texts_form.read.text_field = csv_field_to_json_string;
  texts_form.read.workbook_cell = workbook_cell_to_json_string;
  if (Status rows = run_batch_pass(run, collect_pdf_rows, texts_form); !rows) return rows;

  // The font size of the whole document follows the widest first row.
  std::size_t max_columns = 1;
  for (const auto& rows : collection.rows_by_group) max_columns = std::max(max_columns, rows.front().size());

  auto fonts = load_roboto_family();
  if (!fonts) return fonts.status();
  PdfTableDocument document;
  document.title = std::string(pdf_texts::kDocumentTitle);
  document.font_size = pdf_base_font_size(max_columns);
  document.cell_padding_mm = 0;
  document.page_break_after_each_section = true;
  for (std::size_t g = 0; g < collection.sheet_order.size(); ++g) {
    auto table = group_table(collection.rows_by_group[g]);
    if (!table) return table.status();
    document.sections.push_back({pdf_texts::sheet_heading(collection.sheet_order[g]), table.take()});
  }

  return render_pdf_table_document(document, fonts.value(), [&](std::string_view bytes) {
    run.out.buffer().append(bytes);
    return run.out.flush_if_full();
  });
}

}  // namespace qv
