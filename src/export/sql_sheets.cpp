/*
 * Writes the SQL export: for each sheet, one INSERT statement per selected row into the table
 * named by sql_table_name from the sheet name, then an empty line.
 */
#include "export/export_row_source.h"
#include "export/sheet_writers.h"
#include "formats/sql_text.h"

namespace qv {

Status write_sql_sheets(SheetExportRun& run) {
  std::string& out = run.out.buffer();
  for (const auto& sheet : run.sheets) {
    const std::string table = sql_table_name(sheet.name);
    Status status = for_each_export_row(sheet, run.columns, run.options, run.appended, [&](const ExportRowView& row) {
      append_sql_insert(out, table, row.row.cells);
      return run.out.flush_if_full();
    });
    if (!status) return status;
    out.push_back('\n');
  }
  return run.out.flush_if_full();
}

}  // namespace qv
