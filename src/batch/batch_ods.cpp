#include <algorithm>
#include <string>
#include <variant>

#include "batch/batch_formats.h"
#include "formats/ods_content.h"
#include "formats/ods_package.h"

namespace qv {
namespace {

void add_typed_cell(OdsRowWriter& content, const CellValue& cell) {
  struct Add {
    OdsRowWriter& content;
    void operator()(const CellNull&) const { content.add_text_cell(""); }
    void operator()(bool value) const { content.add_boolean_cell(value); }
    void operator()(std::int64_t value) const { content.add_number_cell(static_cast<double>(value)); }
    void operator()(double value) const { content.add_number_cell(value); }
    void operator()(const std::string& text) const { content.add_text_cell(text); }
  };
  std::visit(Add{content}, cell);
}

// The content is handed to the package in pieces of about this size.
constexpr std::size_t kContentPieceBytes = std::size_t{1} << 20;

}  // namespace

// One table "Exported Data" for all sources: a table row per accepted row
// (an empty one for a row without cells), each cell of its own kind; a null
// cell is an empty text cell, so the cells after it keep their columns.
// A first reading finds the widest row, which the table declares ahead of
// its rows; the second streams the rows into the package as they come, so
// that memory does not grow with them. A row's blanks go out as one
// repeated cell.
Status write_ods_batch(BatchRun& run) {
  std::size_t widest_row = 0;
  BatchPassForm measuring;
  measuring.steps = BatchRowPipeline::Steps::AllQuietly;
  Status measured = run_batch_pass_filled(
      run,
      [&](std::string_view, const BatchRow& row) {
        widest_row = std::max(widest_row, row.cells.size());
        return Status::ok();
      },
      measuring);
  if (!measured) return measured;

  OdsPackageWriter package([&run](std::string_view bytes) { return run.out.write(bytes); });
  if (Status begun = package.begin(); !begun) return begun;
  std::string xml;
  OdsContentWriter content(xml);
  content.begin_table("Exported Data", widest_row);
  // The content goes to the package once it fills a piece.
  auto hand_on = [&](std::size_t at_least) {
    if (xml.size() < at_least) return Status::ok();
    Status written = package.write_content(xml);
    xml.clear();
    return written;
  };
  auto write_ods_cells = [&](std::string_view, const BatchRow& row) {
    content.begin_row();
    for (std::size_t k = 0; k < row.filled; ++k) add_typed_cell(content, row.cells[k]);
    content.add_empty_text_cells(row.cells.size() - row.filled);
    content.end_row();
    return hand_on(kContentPieceBytes);
  };
  if (Status rows = run_batch_pass_filled(run, write_ods_cells); !rows) return rows;
  content.end_table();
  content.finish();
  if (Status written = hand_on(0); !written) return written;
  return package.finish();
}

}  // namespace qv
