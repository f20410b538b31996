/*
 * Writes the HTML export: a page head, then for each sheet a heading and a table of the selected
 * rows. Each cell is a th or td element, with its style as an inline CSS attribute when
 * build_cell_css gives text for it. The buffer is flushed after each row. A row that returns a
 * failing status stops the export, and that status is returned.
 */
#include "export/export_row_source.h"
#include "export/sheet_writers.h"
#include "formats/html_text.h"
#include "formats/markup_text.h"

namespace qv {

Status write_html_sheets(SheetExportRun& run) {
  std::string& out = run.out.buffer();
  out += kHtmlPageHead;
  for (const auto& sheet : run.sheets) {
    out += "<h2>Sheet: ";
    // The heading escapes only the angle brackets; an ampersand stays bare.
    append_markup_text(out, sheet.name, {false, true, false});
    out += "</h2>\n<table>\n";
    std::uint64_t row_in_sheet = 0;
    Status status = for_each_export_row(sheet, run.columns, run.options, run.appended, [&](const ExportRowView& row) {
      // A row gets header cells only when it is a sheet's first selected row and the header is
      // included; row_in_sheet restarts at 0 for each sheet.
      const char* tag = row_in_sheet == 0 && run.options.includeHeader ? "th" : "td";
      ++row_in_sheet;
      out += "  <tr>\n";
      for (std::size_t i = 0; i < row.row.cells.size(); ++i) {
        out += "    <";
        out += tag;
        if (const nlohmann::json* style = export_row_cell_style(sheet, row, run.columns, i)) {
          const std::string css = build_cell_css(*style);
          if (!css.empty()) {
            out += " style=\"";
            append_xml_attribute(out, css);
            out.push_back('"');
          }
        }
        out.push_back('>');
        append_xml_text(out, row.row.cells[i]);
        out += "</";
        out += tag;
        out += ">\n";
      }
      out += "  </tr>\n";
      return run.out.flush_if_full();
    });
    if (!status) return status;
    out += "</table>\n";
  }
  out += "</body>\n</html>";
  return run.out.flush_if_full();
}

}  // namespace qv
