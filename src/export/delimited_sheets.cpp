/*
 * Writes the selected rows of every sheet, one sheet after another, as delimited records. Progress
 * is counted before each row, and the buffer is flushed whenever it fills.
 */
#include "export/export_row_source.h"
#include "export/sheet_writers.h"
#include "formats/delimited_text.h"

namespace qv {

Status write_delimited_sheets(SheetExportRun& run, char delimiter) {
  const bool several = run.sheets.size() > 1;
  for (const auto& sheet : run.sheets) {
    Status status = for_each_export_row(sheet, run.columns, run.options, run.appended, [&](const ExportRowView& row) {
      run.progress.before_row();
      append_delimited_record(run.out.buffer(), row.row.cells, delimiter);
      return run.out.flush_if_full();
    });
    if (!status) return status;
    // When there is more than one sheet, an empty record follows each sheet, the last one
    // included.
    if (several) {
      append_delimited_record(run.out.buffer(), {}, delimiter);
      if (Status flushed = run.out.flush_if_full(); !flushed) return flushed;
    }
  }
  return Status::ok();
}

}  // namespace qv
