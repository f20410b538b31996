#include "batch/batch_formats.h"
#include "formats/arrow_ipc_file.h"
#include "formats/arrow_table_builder.h"
#include "formats/parquet_file.h"

namespace qv {
namespace {

using ColumnarEncoder = Status (*)(std::string& out, const ArrowTable& table);

// Every accepted row of every source goes into one typed table (the cells
// of a column that mixes kinds as their texts), which is encoded whole once
// the sources are read. A run without rows writes a table without rows.
Status write_columnar_batch(BatchRun& run, ColumnarEncoder encode) {
  ArrowTableBuilder table(assign_json_value_text);
  auto collect_arrow_rows = [&](std::string_view, const std::vector<CellValue>& cells) {
    table.add_row(cells);
    return Status::ok();
  };
  if (Status rows = run_batch_pass(run, collect_arrow_rows); !rows) return rows;
  if (Status encoded = encode(run.out.buffer(), table.finish()); !encoded) return encoded;
  return run.out.flush();
}

}  // namespace

Status write_parquet_batch(BatchRun& run) { return write_columnar_batch(run, append_parquet_file); }

Status write_feather_batch(BatchRun& run) { return write_columnar_batch(run, append_arrow_ipc_file); }

}  // namespace qv
