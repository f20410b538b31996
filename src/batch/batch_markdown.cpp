#include "batch/batch_formats.h"
#include "formats/markdown_text.h"

namespace qv {

// One table for all sources: a row per accepted row, and after the first row
// written the separator row with as many cells as that row.
Status write_markdown_batch(BatchRun& run) {
  bool separator_pending = true;
  std::vector<std::string> texts;
  auto write_markdown_rows = [&](std::string_view, const std::vector<CellValue>& cells) {
    texts.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) assign_json_value_text(cells[i], texts[i]);
    std::string& out = run.out.buffer();
    append_markdown_row(out, texts);
    if (separator_pending) {
      append_markdown_separator(out, texts.size());
      separator_pending = false;
    }
    return run.out.flush_if_full();
  };
  return run_batch_pass(run, write_markdown_rows);
}

}  // namespace qv
