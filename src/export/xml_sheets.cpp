/*
 * Writes the XML export: a declaration, then a root element holding one sheet element per sheet.
 * The sheet's name goes into an escaped attribute. Inside are a row element per selected row and a
 * cell element per escaped cell text, with a flush after each row.
 */
#include "export/export_row_source.h"
#include "export/sheet_writers.h"
#include "formats/markup_text.h"

namespace qv {

Status write_xml_sheets(SheetExportRun& run) {
  std::string& out = run.out.buffer();
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n";
  for (const auto& sheet : run.sheets) {
    out += "  <sheet name=\"";
    append_xml_attribute(out, sheet.name);
    out += "\">\n";
    Status status = for_each_export_row(sheet, run.columns, run.options, run.appended, [&](const ExportRowView& row) {
      out += "    <row>\n";
      for (const auto& cell : row.row.cells) {
        out += "      <cell>";
        append_xml_text(out, cell);
        out += "</cell>\n";
      }
      out += "    </row>\n";
      return run.out.flush_if_full();
    });
    if (!status) return status;
    out += "  </sheet>\n";
  }
  out += "</root>";
  return run.out.flush_if_full();
}

}  // namespace qv
