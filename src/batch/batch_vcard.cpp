#include "batch/batch_encoded_pass.h"
#include "batch/batch_formats.h"
#include "formats/vcard_text.h"

namespace qv {

// One card per accepted row that has cells: the first cell the name, every
// further cell a note "Col{position}: {text}".
Status write_vcard_batch(BatchRun& run) {
  auto encode_card = [](std::string& out, std::uint64_t, const BlockRow& row, BatchEncodeScratch& scratch) {
    append_vcard(out, block_row_texts(row, scratch));
  };
  BatchPassForm form;
  form.same_rows_from = 0;
  return run_batch_pass_encoded(run, encode_card, nullptr, form);
}

}  // namespace qv
