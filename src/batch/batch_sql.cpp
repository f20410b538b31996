#include <string>
#include <vector>

#include "batch/batch_encoded_pass.h"
#include "batch/batch_formats.h"
#include "formats/sql_text.h"

namespace qv {

namespace {
constexpr std::string_view kBatchSqlTable = "exported_table";
}  // namespace

// One INSERT per accepted row, every value a text literal (null as ''); no
// column list, no table definition.
Status write_sql_batch(BatchRun& run) {
  auto encode_insert = [](std::string& out, std::uint64_t, const BlockRow& row, BatchEncodeScratch& scratch) {
    append_sql_insert(out, kBatchSqlTable, block_row_texts(row, scratch));
  };
  BatchPassForm form;
  form.same_rows_from = 0;
  return run_batch_pass_encoded(run, encode_insert, nullptr, form);
}

}  // namespace qv
