#include "batch/batch_encoded_pass.h"
#include "batch/batch_formats.h"

namespace qv {

// "[" LF, the row arrays joined by "," LF, then LF "]" with no line end.
Status write_json_batch(BatchRun& run) {
  if (Status opened = run.out.write("[\n"); !opened) return opened;
  auto encode_row = [](std::string& out, std::uint64_t row_number, const BlockRow& row, BatchEncodeScratch&) {
    if (row_number > 0) out += ",\n";  // across sources: one array for the pass
    out.push_back('[');
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out.push_back(',');
      append_batch_json_value(out, row[i]);
    }
    out.push_back(']');
  };
  BatchPassForm form;
  form.same_rows_from = 1;  // only the first row has no "," before it
  if (Status rows = run_batch_pass_encoded(run, encode_row, nullptr, form); !rows) return rows;
  return run.out.write("\n]");
}

}  // namespace qv
