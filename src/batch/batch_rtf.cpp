#include "batch/batch_formats.h"
#include "formats/rtf_text.h"

namespace qv {

// One document with one table row per accepted row, the cells sharing 9,000
// twips. Cell texts go through the RTF text encoder: characters outside ASCII
// as \uN? and line breaks as \line, so readers show them as they were.
Status write_rtf_batch(BatchRun& run) {
  if (Status opened = run.out.write("{\\rtf1\\ansi\\deff0\n"); !opened) return opened;
  std::vector<std::string> texts;
  std::vector<RtfCell> row;
  auto write_rtf_rows = [&](std::string_view, const std::vector<CellValue>& cells) {
    texts.resize(cells.size());
    row.clear();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      assign_json_value_text(cells[i], texts[i]);
      row.push_back({texts[i]});
    }
    append_rtf_row(run.out.buffer(), row);
    return run.out.flush_if_full();
  };
  if (Status rows = run_batch_pass(run, write_rtf_rows); !rows) return rows;
  return run.out.write("}\n");
}

}  // namespace qv
