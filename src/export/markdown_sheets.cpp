/*
 * Writes the Markdown export: for each sheet, a "## name" heading and one table line per selected
 * row. Progress is counted per row, and two newlines separate sheets.
 */
#include "export/export_row_source.h"
#include "export/sheet_writers.h"
#include "formats/markdown_text.h"

namespace qv {

Status write_markdown_sheets(SheetExportRun& run) {
  std::string& out = run.out.buffer();
  for (std::size_t s = 0; s < run.sheets.size(); ++s) {
    const auto& sheet = run.sheets[s];
    if (s > 0) out += "\n\n";
    out += "## ";
    out += sheet.name;
    out += "\n\n";
    bool first = true;
    Status status = for_each_export_row(sheet, run.columns, run.options, run.appended, [&](const ExportRowView& row) {
      run.progress.before_row();
      append_markdown_row(out, row.row.cells);
      // The separator follows only a sheet's first row, and only when that row is the header.
      if (first && run.options.includeHeader) append_markdown_separator(out, row.row.cells.size());
      first = false;
      return run.out.flush_if_full();
    });
    if (!status) return status;
  }
  return run.out.flush_if_full();
}

}  // namespace qv
