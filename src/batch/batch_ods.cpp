#include <algorithm>
#include <memory>
#include <string>
#include <variant>

#include "batch/batch_encoded_pass.h"
#include "batch/batch_formats.h"
#include "formats/deflate_spool.h"
#include "formats/ods_content.h"
#include "formats/ods_package.h"
#include "formats/ods_texts.h"
#include "formats/ordered_deflate.h"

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

// The content's rows are deflated on several threads in pieces of this size.
constexpr std::size_t kContentPieceBytes = std::size_t{1} << 20;

// What the rows of a block need of the table's head.
struct RowsMeasure : BatchBlockProduct {
  std::size_t rows = 0;
  std::size_t widest = 0;  // cells of the widest row
};

}  // namespace

// One table "Exported Data" for all sources: a table row per accepted row
// (an empty one for a row without cells), each cell of its own kind; a null
// cell is an empty text cell, so the cells after it keep their columns.
// One reading: the rows are encoded and deflated on several threads as they
// come and wait, deflated, in a temporary file until the widest row is
// known, which the table declares ahead of its rows; memory does not grow
// with them. A row's blanks go out as one repeated cell.
Status write_ods_batch(BatchRun& run) {
  DeflateSpool rows_deflated(ods_texts::kTemporaryContentShortText);
  OrderedDeflate deflate(batch_deflate_workers(run.encode), kContentPieceBytes,
                         [&rows_deflated](const DeflatedPiece& piece) { return rows_deflated.add(piece); });
  std::size_t widest_row = 0;
  std::size_t rows_written = 0;
  BatchBlockFormat rows_xml;
  rows_xml.encode = [](const BatchBlock& block, BatchBlockOutput& out) {
    if (!out.product) out.product = std::make_unique<RowsMeasure>();
    auto& measure = static_cast<RowsMeasure&>(*out.product);
    measure.widest = 0;
    OdsRowText cells(out.bytes);
    for (std::size_t r = 0; r < block.size(); ++r) {
      const BlockRow& row = block[r];
      cells.begin_row();
      for (std::size_t k = 0; k < row.filled; ++k) add_typed_cell(cells, row.cells[k]);
      cells.add_empty_text_cells(row.width - row.filled);
      cells.end_row();
      measure.widest = std::max(measure.widest, row.width);
    }
    measure.rows = block.size();
  };
  rows_xml.take = [&](BatchBlockOutput& out) {
    const auto& measure = static_cast<const RowsMeasure&>(*out.product);
    widest_row = std::max(widest_row, measure.widest);
    rows_written += measure.rows;
    return deflate.write_owned(out.bytes);
  };
  Status rows = run_batch_pass_blocks(run, rows_xml);
  if (!rows) return rows;
  if (Status deflated = deflate.finish(); !deflated) return deflated;

  // The part's head (document and table start, the columns) and its tail.
  std::string xml;
  OdsContentWriter content(xml);
  content.begin_table("Exported Data", widest_row);
  const std::string head = std::move(xml);
  xml.clear();
  content.add_rows_written(rows_written);
  content.end_table();
  content.finish();

  OdsPackageWriter package([&run](std::string_view bytes) { return run.out.write(bytes); });
  if (Status fixed = package.write_fixed_parts(); !fixed) return fixed;
  if (Status added = package.add_spooled_content(rows_deflated, head, xml); !added) return added;
  return package.finish();
}

}  // namespace qv
