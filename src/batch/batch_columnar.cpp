#include <string>
#include <vector>

#include "batch/batch_formats.h"
#include "batch/batch_texts.h"
#include "formats/arrow_ipc_file.h"
#include "formats/arrow_table_builder.h"
#include "formats/parquet_file.h"
#include "formats/spooled_columns.h"

namespace qv {
namespace {

// What the columns' buffers may hold in memory together before they go on
// into a temporary file.
constexpr std::size_t kColumnMemoryBudget = std::size_t{64} << 20;

using ColumnarFileWriter = Status (*)(const SpooledColumns& table, const ColumnarSink& sink);

// The table's shape, found by a first reading: one column per cell position
// of the widest row, in order of first appearance, each typed by the kinds
// of value it holds.
struct ColumnarLayout {
  std::vector<ColumnKinds> kinds;  // by cell position
  std::vector<std::size_t> order;  // positions in column order
};

Status measure_columns(BatchRun& run, ColumnarLayout& layout) {
  BatchPassForm measuring;
  measuring.steps = BatchRowPipeline::Steps::AllQuietly;
  return run_batch_pass_filled(
      run,
      [&](std::string_view, const BatchRow& row) {
        if (row.cells.size() > layout.kinds.size()) {
          append_new_column_positions(layout.order, layout.kinds.size(), row.cells.size());
          layout.kinds.resize(row.cells.size());
        }
        for (std::size_t k = 0; k < row.filled; ++k) layout.kinds[k].note(row.cells[k]);
        return Status::ok();
      },
      measuring);
}

// Every accepted row of every source goes into one typed table (the cells
// of a column that mixes kinds as their texts). A first reading finds the
// columns and their types; the second lays the values into column buffers
// that spill into a temporary file, so that memory does not grow with the
// rows, and the file is written from them at the end. A run without rows
// writes a table without rows.
Status write_columnar_batch(BatchRun& run, ColumnarFileWriter write_file) {
  ColumnarLayout layout;
  if (Status measured = measure_columns(run, layout); !measured) return measured;

  std::vector<ColumnarField> fields;
  std::vector<std::size_t> column_of_position(layout.kinds.size());
  fields.reserve(layout.order.size());
  for (std::size_t position : layout.order) {
    column_of_position[position] = fields.size();
    fields.push_back({"col" + std::to_string(position), layout.kinds[position].type()});
  }
  SpooledColumns table(std::move(fields), assign_json_value_text, kColumnMemoryBudget);
  std::uint64_t rows = 0;
  auto collect_arrow_rows = [&](std::string_view, const BatchRow& row) {
    // Both readings see the same rows unless a source changed in between.
    if (row.cells.size() > column_of_position.size()) {
      return Status::failure(std::string(batch_texts::kColumnarRowsChanged));
    }
    // The blanks after the filled cells are nulls, which the table lays
    // down by itself.
    for (std::size_t k = 0; k < row.filled; ++k) {
      if (Status set = table.set(column_of_position[k], rows, row.cells[k]); !set) return set;
    }
    ++rows;
    return Status::ok();
  };
  if (Status collected = run_batch_pass_filled(run, collect_arrow_rows); !collected) return collected;
  if (Status finished = table.finish(rows); !finished) return finished;
  return write_file(table, [&run](std::string_view bytes) { return run.out.write(bytes); });
}

}  // namespace

Status write_parquet_batch(BatchRun& run) { return write_columnar_batch(run, write_parquet_file); }

Status write_feather_batch(BatchRun& run) { return write_columnar_batch(run, write_arrow_ipc_file); }

}  // namespace qv
