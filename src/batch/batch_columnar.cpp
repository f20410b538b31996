#include <algorithm>
#include <string>
#include <vector>

#include "batch/batch_formats.h"
#include "core/ordered_pieces.h"
#include "formats/arrow_ipc_file.h"
#include "formats/columnar_table.h"
#include "formats/parquet_file.h"

namespace qv {
namespace {

using ColumnarFileWriter = Status (*)(const ColumnarTable& table, const ColumnarSink& sink, unsigned workers);

// Consecutive accepted rows, copied in on the reading thread and laid out
// by column on a worker. A piece is closed once it holds the plan's cells of
// a block, or as many rows.
struct RowsPiece {
  struct Row {
    std::size_t offset;  // of its first cell in `cells`
    std::size_t filled;
    std::size_t width;
  };
  // Slots reused from piece to piece, so that a text cell copied in keeps
  // the memory of the text that was there.
  std::vector<CellValue> cells;
  std::size_t cells_used = 0;
  std::vector<Row> rows;
  std::vector<ColumnarRow> views;
  std::string bytes;

  void add(const BatchRow& row, std::size_t block_cells) {
    if (cells.size() < cells_used + row.filled) cells.resize(std::max(block_cells, cells_used) + row.filled);
    for (std::size_t i = 0; i < row.filled; ++i) cells[cells_used + i] = row.cells[i];
    rows.push_back(Row{cells_used, row.filled, row.cells.size()});
    cells_used += row.filled;
  }
  bool full(std::size_t block_cells) const { return cells_used >= block_cells || rows.size() >= block_cells; }
  void encode() {
    views.clear();
    for (const Row& row : rows) views.push_back(ColumnarRow{cells.data() + row.offset, row.filled, row.width});
    encode_columnar_piece(views.data(), views.size(), assign_json_value_text, bytes);
  }
  void clear() {
    cells_used = 0;
    rows.clear();
  }
};

// Every accepted row of every source goes into one typed table (the cells
// of a column that mixes kinds as their texts), in one reading: the rows are
// laid out by column in pieces on the workers, the pieces gathered in a
// temporary file, so that memory does not grow with the rows, and the file
// is written from them at the end, once the columns' types are known. A run
// without rows writes a table without rows.
Status write_columnar_batch(BatchRun& run, ColumnarFileWriter write_file) {
  const unsigned workers = run.encode.workers;
  ColumnarTable table(assign_json_value_text, ColumnarTable::Store::TemporaryFile);
  {
    OrderedPieces<RowsPiece> pieces(
        workers > 1 ? workers : 0, [](RowsPiece& piece) { piece.encode(); },
        [&table](RowsPiece& piece) { return table.add_piece(piece.bytes); });
    auto collect_arrow_rows = [&](std::string_view, const BatchRow& row) {
      // The blanks after the filled cells are nulls, which the pieces lay
      // down by themselves.
      pieces.filling().add(row, run.encode.block_cells);
      return pieces.filling().full(run.encode.block_cells) ? pieces.submit() : Status::ok();
    };
    if (Status collected = run_batch_pass_filled(run, collect_arrow_rows); !collected) return collected;
    if (!pieces.filling().rows.empty()) {
      if (Status submitted = pieces.submit(); !submitted) return submitted;
    }
    if (Status finished = pieces.finish(); !finished) return finished;
  }
  if (Status finished = table.finish(); !finished) return finished;
  return write_file(table, [&run](std::string_view bytes) { return run.out.write(bytes); }, workers);
}

}  // namespace

Status write_parquet_batch(BatchRun& run) { return write_columnar_batch(run, write_parquet_file); }

Status write_feather_batch(BatchRun& run) { return write_columnar_batch(run, write_arrow_ipc_file); }

}  // namespace qv
