/*
 * Reads the run's sources in order through one row pipeline shared by all of them, bracketing each
 * source with begin_source and end_source, and hands each accepted row's selected cells to the
 * writer; run_batch_pass adapts a writer of plain cells.
 */
#include "batch/batch_pass.h"

namespace qv {

Status run_batch_pass_filled(BatchRun& run, const BatchFilledRowWriter& write_row, const BatchPassForm& form) {
  BatchRowPipeline pipeline(run.progress, run.columns, run.options, form.read.workbook_cell(WorkbookCell{}));
  for (const std::string& path : run.source_paths) {
    pipeline.begin_source();
    Status read = read_source_rows_filled(
        path,
        [&](std::string_view sheet_name, const std::vector<CellValue>& row, std::size_t filled) {
          std::size_t selected_filled = 0;
          const std::vector<CellValue>* cells = pipeline.accept(row, filled, selected_filled);
          // A null result means the pipeline did not accept the row; returning ok skips it and
          // reading goes on.
          if (cells == nullptr) return Status::ok();
          return write_row(sheet_name, BatchRow{*cells, selected_filled});
        },
        form.read);
    // A failure returns before end_source, so no later source is read.
    if (!read) return read;
    pipeline.end_source();
  }
  return Status::ok();
}

Status run_batch_pass(BatchRun& run, const BatchRowWriter& write_row, const BatchPassForm& form) {
  return run_batch_pass_filled(
      run, [&](std::string_view sheet_name, const BatchRow& row) { return write_row(sheet_name, row.cells); }, form);
}

}  // namespace qv
