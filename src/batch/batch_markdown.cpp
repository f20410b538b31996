#include "batch/batch_encoded_pass.h"
#include "batch/batch_formats.h"
#include "formats/markdown_text.h"

namespace qv {

// One table for all sources: a row per accepted row, and after the first row
// written the separator row with as many cells as that row.
Status write_markdown_batch(BatchRun& run) {
  auto encode_row = [](std::string& out, std::uint64_t row_number, const BlockRow& row, BatchEncodeScratch& scratch) {
    const std::vector<std::string>& texts = block_row_texts(row, scratch);
    append_markdown_row(out, texts);
    if (row_number == 0) append_markdown_separator(out, texts.size());
  };
  BatchPassForm form;
  form.same_rows_from = 1;  // only the first row has the separator after it
  return run_batch_pass_encoded(run, encode_row, nullptr, form);
}

}  // namespace qv
