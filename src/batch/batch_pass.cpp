#include "batch/batch_pass.h"

namespace qv {

Status run_batch_pass(BatchRun& run, const BatchRowWriter& write_row, const BatchPassForm& form) {
  BatchRowPipeline pipeline(run.progress, run.columns, run.options, form.steps);
  for (const std::string& path : run.source_paths) {
    pipeline.begin_source();
    Status read = read_source_rows(
        path,
        [&](std::string_view sheet_name, const std::vector<CellValue>& row) {
          const std::vector<CellValue>* cells = pipeline.accept(row);
          if (cells == nullptr) return Status::ok();
          return write_row(sheet_name, *cells);
        },
        form.read);
    if (!read) return read;
    pipeline.end_source();
  }
  return Status::ok();
}

}  // namespace qv
