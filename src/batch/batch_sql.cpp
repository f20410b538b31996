#include <string>
#include <vector>

#include "batch/batch_formats.h"
#include "formats/sql_text.h"

namespace qv {

namespace {
constexpr std::string_view kBatchSqlTable = "exported_table";
}  // namespace

// One INSERT per accepted row, every value a text literal (null as ''); no
// column list, no table definition.
Status write_sql_batch(BatchRun& run) {
  std::vector<std::string> texts;
  auto write_sql_rows = [&](std::string_view, const std::vector<CellValue>& cells) {
    texts.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) assign_json_value_text(cells[i], texts[i]);
    append_sql_insert(run.out.buffer(), kBatchSqlTable, texts);
    return run.out.flush_if_full();
  };
  return run_batch_pass(run, write_sql_rows);
}

}  // namespace qv
