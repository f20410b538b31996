#include <algorithm>
#include <string>
#include <variant>

#include "batch/batch_encoded_pass.h"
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

// The content is handed to the package in pieces of this size.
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
  // The content goes to the package in pieces of one size, whatever the
  // sizes it was made in, as the compressed bytes depend on the pieces: the
  // table's start, the rows (encoded on several threads, handed on in their
  // order), the table's end.
  std::string pending = std::move(xml);
  xml.clear();
  auto hand_on = [&](std::string_view bytes, bool last) {
    pending.append(bytes);
    std::size_t taken = 0;
    Status written;
    while (written && (pending.size() - taken >= kContentPieceBytes || (last && taken < pending.size()))) {
      const std::size_t piece = std::min(kContentPieceBytes, pending.size() - taken);
      written = package.write_content(std::string_view(pending).substr(taken, piece));
      taken += piece;
    }
    pending.erase(0, taken);
    return written;
  };
  std::size_t rows_written = 0;
  auto count_row = [&](const BatchRow&) {
    ++rows_written;
    return Status::ok();
  };
  auto encode_row = [](std::string& out, std::uint64_t, const BlockRow& row, BatchEncodeScratch&) {
    OdsRowText cells(out);
    cells.begin_row();
    for (std::size_t k = 0; k < row.filled; ++k) add_typed_cell(cells, row.cells[k]);
    cells.add_empty_text_cells(row.width - row.filled);
    cells.end_row();
  };
  Status rows = run_batch_pass_encoded(run, encode_row, count_row, {},
                                       [&](std::string_view bytes) { return hand_on(bytes, false); });
  if (!rows) return rows;
  content.add_rows_written(rows_written);
  content.end_table();
  content.finish();
  if (Status written = hand_on(xml, true); !written) return written;
  return package.finish();
}

}  // namespace qv
