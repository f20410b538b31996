#include "batch/batch_formats.h"
#include "formats/markup_text.h"

namespace qv {

// One document: the declaration, "<root>", a "row" element per accepted row
// with a "cell" element per cell, "</root>". Cell texts escape & < > and
// leave out the characters XML does not allow, so the document stays
// readable whatever the cells hold.
Status write_xml_batch(BatchRun& run) {
  if (Status opened = run.out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n"); !opened) return opened;
  std::string text;
  auto write_xml_rows = [&](std::string_view, const std::vector<CellValue>& cells) {
    std::string& out = run.out.buffer();
    out += "  <row>\n";
    for (const CellValue& cell : cells) {
      assign_json_value_text(cell, text);
      out += "    <cell>";
      append_xml_text(out, text);
      out += "</cell>\n";
    }
    out += "  </row>\n";
    return run.out.flush_if_full();
  };
  if (Status rows = run_batch_pass(run, write_xml_rows); !rows) return rows;
  return run.out.write("</root>\n");
}

}  // namespace qv
