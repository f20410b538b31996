#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "batch/batch_formats.h"
#include "batch/batch_texts.h"
#include "formats/delimited_text.h"

namespace qv {

// Each cell goes straight into the output buffer: a text as it stands, any
// other value through its text in one reused buffer, and the blanks after a
// row's filled cells as their delimiters alone.
Status write_delimited_batch(BatchRun& run, char delimiter) {
  // The field count of the first record written holds for the whole file.
  std::optional<std::size_t> first_record_fields;
  std::string value_text;
  auto write_csv_records = [&](std::string_view, const BatchRow& row) {
    const std::vector<CellValue>& cells = row.cells;
    if (first_record_fields && *first_record_fields != cells.size()) {
      return Status::failure(batch_texts::csv_field_count_mismatch(cells.size(), *first_record_fields));
    }
    if (!first_record_fields) first_record_fields = cells.size();
    std::string& out = run.out.buffer();
    const std::size_t record_start = out.size();
    for (std::size_t i = 0; i < row.filled; ++i) {
      if (i > 0) out.push_back(delimiter);
      if (const auto* text = std::get_if<std::string>(&cells[i])) {
        append_delimited_field(out, *text, delimiter);
      } else {
        assign_json_value_text(cells[i], value_text);
        append_delimited_field(out, value_text, delimiter);
      }
    }
    if (cells.size() > row.filled) out.append(cells.size() - row.filled - (row.filled == 0 ? 1 : 0), delimiter);
    // A record that holds no characters at all still reads back as one.
    if (out.size() == record_start) out += "\"\"";
    out.push_back('\n');
    return run.out.flush_if_full();
  };
  return run_batch_pass_filled(run, write_csv_records);
}

}  // namespace qv
