#include "batch/batch_formats.h"

namespace qv {

// "[" LF, the row arrays joined by "," LF, then LF "]" with no line end.
Status write_json_batch(BatchRun& run) {
  if (Status opened = run.out.write("[\n"); !opened) return opened;
  bool first_row = true;  // for the whole pass, across sources
  auto write_json_rows = [&](std::string_view, const std::vector<CellValue>& cells) {
    std::string& out = run.out.buffer();
    if (!first_row) out += ",\n";
    append_batch_json_row(out, cells);
    first_row = false;
    return run.out.flush_if_full();
  };
  if (Status rows = run_batch_pass(run, write_json_rows); !rows) return rows;
  return run.out.write("\n]");
}

}  // namespace qv
