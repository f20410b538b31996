// libxlsxwriter alone writing the cells of a batch XLSX export: the source is
// read with the export's own reader, its first row left out as the benchmark's
// export leaves it out, and every typed cell goes straight to the library in
// constant-memory mode, with no format, no limit check and no fitted width.
// What the batch export takes beyond this run is its own work.
// Usage: xlsx_cells_floor SOURCE OUT
// Output: one line "floor ROWS rows SECONDS s".
#include <chrono>
#include <cstdio>
#include <string>
#include <variant>

#include <xlsxwriter.h>

#include "reading/read_source_rows.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: xlsx_cells_floor SOURCE OUT\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(argv[2], &options);
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook, "Sheet1");
  bool first = true;
  lxw_row_t row = 0;
  const qv::Status read = qv::read_source_rows(argv[1], [&](std::string_view, const std::vector<qv::CellValue>& cells) {
    if (first) {
      first = false;
      return qv::Status::ok();
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const auto column = static_cast<lxw_col_t>(c);
      const qv::CellValue& cell = cells[c];
      if (const auto* flag = std::get_if<bool>(&cell)) {
        worksheet_write_boolean(worksheet, row, column, *flag ? 1 : 0, nullptr);
      } else if (const auto* integer = std::get_if<std::int64_t>(&cell)) {
        worksheet_write_number(worksheet, row, column, static_cast<double>(*integer), nullptr);
      } else if (const auto* number = std::get_if<double>(&cell)) {
        worksheet_write_number(worksheet, row, column, *number, nullptr);
      } else if (const auto* text = std::get_if<std::string>(&cell); text != nullptr && !text->empty()) {
        worksheet_write_string(worksheet, row, column, text->c_str(), nullptr);
      }
    }
    ++row;
    return qv::Status::ok();
  });
  const lxw_error closed = workbook_close(workbook);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!read || closed != LXW_NO_ERROR) {
    std::fprintf(stderr, "%s\n", read ? lxw_strerror(closed) : read.message().c_str());
    return 1;
  }
  std::printf("floor %u rows %.2f s\n", static_cast<unsigned>(row), seconds);
  return 0;
}
