/*
 * Writes the vCard export by passing each selected row of every sheet to append_vcard, flushing
 * the buffer after each row.
 */
#include "export/export_row_source.h"
#include "export/sheet_writers.h"
#include "formats/vcard_text.h"

namespace qv {

Status write_vcard_sheets(SheetExportRun& run) {
  for (const auto& sheet : run.sheets) {
    Status status = for_each_export_row(sheet, run.columns, run.options, run.appended, [&](const ExportRowView& row) {
      append_vcard(run.out.buffer(), row.row.cells);
      return run.out.flush_if_full();
    });
    if (!status) return status;
  }
  return run.out.flush_if_full();
}

}  // namespace qv
