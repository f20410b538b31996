#include "batch/batch_encoded_pass.h"
#include "batch/batch_formats.h"
#include "formats/rtf_text.h"

namespace qv {

// One document with one table row per accepted row, the cells sharing 9,000
// twips. Cell texts go through the RTF text encoder: characters outside ASCII
// as \uN? and line breaks as \line, so readers show them as they were.
Status write_rtf_batch(BatchRun& run) {
  if (Status opened = run.out.write("{\\rtf1\\ansi\\deff0\n"); !opened) return opened;
  auto encode_row = [](std::string& out, std::uint64_t, const BlockRow& row, BatchEncodeScratch& scratch) {
    const std::vector<std::string>& texts = block_row_texts(row, scratch);
    std::vector<RtfCell> cells;
    cells.reserve(texts.size());
    for (const std::string& text : texts) cells.push_back({text});
    append_rtf_row(out, cells);
  };
  BatchPassForm form;
  form.same_rows_from = 0;
  if (Status rows = run_batch_pass_encoded(run, encode_row, nullptr, form); !rows) return rows;
  return run.out.write("}\n");
}

}  // namespace qv
