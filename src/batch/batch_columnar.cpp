#include <memory>
#include <string>
#include <vector>

#include "batch/batch_formats.h"
#include "batch/batch_encoded_pass.h"
#include "formats/arrow_ipc_file.h"
#include "formats/columnar_table.h"
#include "formats/parquet_file.h"

namespace qv {
namespace {

using ColumnarFileWriter = Status (*)(const ColumnarTable& table, const ColumnarSink& sink, unsigned workers);

constexpr std::size_t kBlocksPerPiece = 8;

// The row views of a block as the piece encoder takes them, kept with the
// block's slot, and where the block's piece was stored.
struct PieceRows : BatchBlockProduct {
  std::vector<ColumnarRow> rows;
  ColumnarPieceScratch scratch;
  Result<std::uint64_t> stored = std::uint64_t{0};
};

// Every accepted row of every source goes into one typed table (the cells
// of a column that mixes kinds as their texts), in one reading: each block
// of rows is laid out by column as a piece on the encoding threads, the
// pieces gathered in row order in a temporary file, so that memory does not
// grow with the rows (each stored by its encoding thread), and the file is
// written from them at the end, once the columns' types are known. A run
// without rows writes a table without rows.
Status write_columnar_batch(BatchRun& run, ColumnarFileWriter write_file) {
  // The table keeps a small entry per piece and column until the end, so
  // its pieces take blocks of several times the plan's cells: a few
  // thousand rows each, not hundreds.
  BatchEncodePlan plan = run.encode;
  plan.block_cells *= kBlocksPerPiece;
  BatchRun piece_run{run.app, run.source_paths, run.columns, run.options, run.cell_styles, run.progress, run.out, plan};
  ColumnarTable table(assign_json_value_text, ColumnarTable::Store::TemporaryFile);
  BatchBlockFormat pieces;
  pieces.encode = [&table](const BatchBlock& block, BatchBlockOutput& out) {
    if (!out.product) out.product = std::make_unique<PieceRows>();
    PieceRows& piece = static_cast<PieceRows&>(*out.product);
    std::vector<ColumnarRow>& rows = piece.rows;
    rows.clear();
    // The blanks after the filled cells are nulls, which the piece lays
    // down by itself.
    for (std::size_t k = 0; k < block.size(); ++k) rows.push_back(ColumnarRow{block[k].cells, block[k].filled, block[k].width});
    encode_columnar_piece(rows.data(), rows.size(), assign_json_value_text, out.bytes, piece.scratch);
    piece.stored = table.store_piece(out.bytes);
  };
  pieces.take = [&table](BatchBlockOutput& out) {
    const Result<std::uint64_t>& stored = static_cast<PieceRows&>(*out.product).stored;
    if (!stored) return stored.status();
    return table.add_piece(out.bytes, stored.value());
  };
  if (Status collected = run_batch_pass_blocks(piece_run, pieces); !collected) return collected;
  if (Status finished = table.finish(run.encode.workers); !finished) return finished;
  return write_file(table, [&run](std::string_view bytes) { return run.out.write(bytes); }, run.encode.workers);
}

}  // namespace

Status write_parquet_batch(BatchRun& run) { return write_columnar_batch(run, write_parquet_file); }

Status write_feather_batch(BatchRun& run) { return write_columnar_batch(run, write_arrow_ipc_file); }

}  // namespace qv
