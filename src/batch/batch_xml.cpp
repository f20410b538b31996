#include "batch/batch_encoded_pass.h"
#include "batch/batch_formats.h"
#include "formats/markup_text.h"

namespace qv {

// One document: the declaration, "<root>", a "row" element per accepted row
// with a "cell" element per cell, "</root>". Cell texts escape & < > and
// leave out the characters XML does not allow, so the document stays
// readable whatever the cells hold.
Status write_xml_batch(BatchRun& run) {
  if (Status opened = run.out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n"); !opened) return opened;
  auto encode_row = [](std::string& out, std::uint64_t, const BlockRow& row, BatchEncodeScratch&) {
    out += "  <row>\n";
    for (std::size_t i = 0; i < row.size(); ++i) {
      out += "    <cell>";
      append_cell_text(out, row[i], append_xml_text);
      out += "</cell>\n";
    }
    out += "  </row>\n";
  };
  BatchPassForm form;
  form.same_rows_from = 0;
  if (Status rows = run_batch_pass_encoded(run, encode_row, nullptr, form); !rows) return rows;
  return run.out.write("</root>\n");
}

}  // namespace qv
