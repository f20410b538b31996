#include <optional>
#include <string>
#include <vector>

#include "batch/batch_encoded_pass.h"
#include "batch/batch_formats.h"
#include "batch/batch_texts.h"
#include "formats/delimited_text.h"

namespace qv {

// Each cell goes straight into the output (append_cell_text: a text quoted
// where it must be), and the blanks after a row's filled cells as their
// delimiters alone.
Status write_delimited_batch(BatchRun& run, char delimiter) {
  // The field count of the first record written holds for the whole file.
  std::optional<std::size_t> first_record_fields;
  auto check_field_count = [&](const BatchRow& row) {
    const std::size_t fields = row.cells.size();
    if (first_record_fields && *first_record_fields != fields) {
      return Status::failure(batch_texts::csv_field_count_mismatch(fields, *first_record_fields));
    }
    if (!first_record_fields) first_record_fields = fields;
    return Status::ok();
  };
  auto encode_record = [delimiter](std::string& out, std::uint64_t, const BlockRow& row, BatchEncodeScratch&) {
    const std::size_t record_start = out.size();
    for (std::size_t i = 0; i < row.filled; ++i) {
      if (i > 0) out.push_back(delimiter);
      append_cell_text(out, row.cells[i], [delimiter](std::string& to, std::string_view text) {
        append_delimited_field(to, text, delimiter);
      });
    }
    if (row.width > row.filled) out.append(row.width - row.filled - (row.filled == 0 ? 1 : 0), delimiter);
    // A record that holds no characters at all still reads back as one.
    if (out.size() == record_start) out += "\"\"";
    out.push_back('\n');
  };
  BatchPassForm form;
  form.same_rows_from = 0;  // a record is the same whatever its number
  return run_batch_pass_encoded(run, encode_record, check_field_count, form);
}

}  // namespace qv
