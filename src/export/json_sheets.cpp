/*
 * Writes the JSON export. One sheet gives a bare array of rows, each row an array of cell strings.
 * Several sheets give an object keyed by sheet name, with one member per line. Progress moves
 * forward by a whole sheet's selected-row count just before that sheet is written, not once per
 * row.
 */
#include "core/json_writer.h"
#include "export/export_row_source.h"
#include "export/sheet_writers.h"
#include "formats/json_text.h"

namespace qv {
namespace {

// The sheet's rows as one compact array, written as they are selected.
Status write_rows_array(SheetExportRun& run, const MultiSheetData& sheet) {
  run.out.buffer().push_back('[');
  bool first = true;
  Status status = for_each_export_row(sheet, run.columns, run.options, run.appended, [&](const ExportRowView& row) {
    // A comma goes before every row but the first, so a sheet with no selected rows writes [].
    if (!first) run.out.buffer().push_back(',');
    first = false;
    append_json_string_array(run.out.buffer(), row.row.cells);
    return run.out.flush_if_full();
  });
  if (!status) return status;
  run.out.buffer().push_back(']');
  return run.out.flush_if_full();
}

}  // namespace

Status write_json_sheets(SheetExportRun& run) {
  if (run.sheets.size() == 1) {
    emit_export_progress(run.progress.app(), run.progress.total(), run.progress.advance(run.sheet_rows[0]));
    return write_rows_array(run, run.sheets[0]);
  }
  run.out.buffer() += "{\n";
  for (std::size_t i = 0; i < run.sheets.size(); ++i) {
    emit_export_progress(run.progress.app(), run.progress.total(), run.progress.advance(run.sheet_rows[i]));
    run.out.buffer() += "  ";
    append_json_string(run.out.buffer(), run.sheets[i].name);
    run.out.buffer() += ": ";
    if (Status status = write_rows_array(run, run.sheets[i]); !status) return status;
    // The last member ends without a comma, which JSON would not accept.
    run.out.buffer() += i + 1 < run.sheets.size() ? ",\n" : "\n";
  }
  run.out.buffer().push_back('}');
  return run.out.flush_if_full();
}

}  // namespace qv
