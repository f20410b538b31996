#include <optional>
#include <string>
#include <vector>

#include "batch/batch_formats.h"
#include "batch/batch_texts.h"
#include "formats/delimited_text.h"

namespace qv {

Status write_delimited_batch(BatchRun& run, char delimiter) {
  // The field count of the first record written holds for the whole file.
  std::optional<std::size_t> first_record_fields;
  std::vector<std::string> fields;
  auto write_csv_records = [&](std::string_view, const std::vector<CellValue>& cells) {
    if (first_record_fields && *first_record_fields != cells.size()) {
      return Status::failure(batch_texts::csv_field_count_mismatch(cells.size(), *first_record_fields));
    }
    if (!first_record_fields) first_record_fields = cells.size();
    fields.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) assign_json_value_text(cells[i], fields[i]);
    append_delimited_record(run.out.buffer(), fields, delimiter);
    return run.out.flush_if_full();
  };
  return run_batch_pass(run, write_csv_records);
}

}  // namespace qv
