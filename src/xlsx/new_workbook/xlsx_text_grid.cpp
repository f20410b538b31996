/*
 * Writes a grid of texts as one plain-styled worksheet through XlsxStreamWriter. Every non-empty
 * text is checked against the cell and string limits before the writer, and with it the temporary
 * file, is created.
 */
#include "xlsx/new_workbook/xlsx_text_grid.h"

#include "xlsx/xlsx_limits.h"
#include "xlsx/new_workbook/xlsx_stream_writer.h"

namespace qv::xlsx {

namespace {

Status check_grid(const std::vector<std::vector<std::string>>& data) {
  for (std::size_t r = 0; r < data.size(); ++r) {
    for (std::size_t c = 0; c < data[r].size(); ++c) {
      const std::string& text = data[r][c];
      // Empty texts are skipped here, as in the write loop, so they never trip the limits.
      if (text.empty()) continue;
      if (!cell_within_limits(r, c)) return Status::failure(std::string(kCellOutsideLimitsText));
      if (!string_within_limit(text)) return Status::failure(std::string(kStringTooLongText));
    }
  }
  return Status::ok();
}

}  // namespace

Status write_text_grid_workbook(const std::vector<std::vector<std::string>>& data, const std::string& path) {
  // Checking the whole grid first means a refused grid returns before create, so nothing has been
  // written.
  if (Status within = check_grid(data); !within) return within;
  auto created = XlsxStreamWriter::create(path, {.fit_widths = false});
  if (!created) return created.status();
  XlsxStreamWriter& writer = created.value();
  if (Status added = writer.add_worksheet("Sheet1"); !added) return added;
  for (std::size_t r = 0; r < data.size(); ++r) {
    for (std::size_t c = 0; c < data[r].size(); ++c) {
      if (data[r][c].empty()) continue;
      if (Status written = writer.write_text(r, c, data[r][c], kPlainStyle); !written) return written;
    }
  }
  if (Status finished = writer.finish_worksheet(/*freeze_header=*/false); !finished) return finished;
  return writer.save();
}

}  // namespace qv::xlsx
