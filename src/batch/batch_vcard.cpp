#include "batch/batch_formats.h"
#include "formats/vcard_text.h"

namespace qv {

// One card per accepted row that has cells: the first cell the name, every
// further cell a note "Col{position}: {text}".
Status write_vcard_batch(BatchRun& run) {
  std::vector<std::string> texts;
  auto write_vcard_rows = [&](std::string_view, const std::vector<CellValue>& cells) {
    texts.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) assign_json_value_text(cells[i], texts[i]);
    append_vcard(run.out.buffer(), texts);
    return run.out.flush_if_full();
  };
  return run_batch_pass(run, write_vcard_rows);
}

}  // namespace qv
