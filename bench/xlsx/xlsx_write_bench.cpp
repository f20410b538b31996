// Times one XLSX write and reports its peak memory beyond what the input
// takes. Modes (one per process, so peaks do not mix):
//   new ROWS OUT        export_xlsx of ROWS x 20 page cells in a few styles
//   baseline ROWS OUT   libxlsxwriter in constant-memory mode writing the same
//                       cells, already typed, with the same formats
//   make-source ROWS OUT  a source workbook of ROWS x 20 cells for "rewrite"
//   rewrite SOURCE OUT  export_xlsx rewriting SOURCE with 10 changed cells
//   unedited SOURCE OUT export_xlsx rewriting SOURCE with no cell changed
//   insert-row SOURCE OUT ROWS_PAST_PAGE  export_xlsx rewriting SOURCE with one row inserted
// Output: one line "mode rows seconds peak_extra_MiB".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <xlsxwriter.h>

#include "core/event_sink.h"
#include "export/export_progress.h"
#include "xlsx/xlsx_export.h"

namespace {

constexpr int kColumns = 20;
constexpr int kPageRows = 500;

class NullSink : public qv::EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  }
  return 0;
}

// Resets the peak so that it measures only what follows.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The text of cell (row, column): integers, floats, repeated words, unique texts.
std::string cell_text(int row, int column) {
  switch (column % 4) {
    case 0: return std::to_string(row * kColumns + column);
    case 1: return std::to_string(row) + "." + std::to_string(column + 1) + "5";
    case 2: {
      static const char* words[] = {"north", "south", "east", "west", "centre"};
      return words[(row + column) % 5];
    }
    default: return "item-" + std::to_string(row) + "-" + std::to_string(column);
  }
}

std::vector<std::string> header() {
  std::vector<std::string> names;
  for (int c = 0; c < kColumns; ++c) names.push_back("column " + std::to_string(c + 1));
  return names;
}

void report(const char* mode, int rows, double seconds, long before_kib) {
  const long peak = status_kib("VmHWM:");
  std::printf("%s %d %.3f %.1f\n", mode, rows, seconds, (peak - before_kib) / 1024.0);
}

template <typename F>
double timed(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const nlohmann::json kBold = {{"fontWeight", "bold"}, {"border", "1px solid #000000"}};
const nlohmann::json kFill = {{"backgroundColor", "#1E293B"}, {"color", "#FFFFFF"}};
const nlohmann::json kPlain = {{"fontFamily", "Calibri"}, {"fontSize", 11.0}};

int run_new(int rows, const std::string& out) {
  qv::MultiSheetData sheet;
  sheet.name = "Data";
  sheet.rows.add_row(header());
  qv::CellStyleRows::Builder styles;
  for (int c = 0; c < kColumns; ++c) styles.add_cell(kBold);
  styles.end_row();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < kColumns; ++c) sheet.rows.add_cell(cell_text(r, c));
    sheet.rows.end_row();
    // A few styles: the first column filled, the rest plain (as the loader
    // sends them) or without style.
    for (int c = 0; c < kColumns; ++c) styles.add_cell(c == 0 ? kFill : c == 1 ? kPlain : nlohmann::json());
    styles.end_row();
  }
  sheet.cellStyles = styles.finish();
  std::vector<qv::MultiSheetData> sheets;
  sheets.push_back(std::move(sheet));
  NullSink sink;
  qv::RowProgress progress(sink, static_cast<std::uint32_t>(rows + 1));
  qv::ExportOptions options;
  options.freezeHeader = true;
  const long before = status_kib("VmRSS:");
  reset_peak();
  qv::Status status;
  const double seconds = timed([&] { status = qv::export_xlsx(sheets, out, options, {}, std::nullopt, progress); });
  if (!status) {
    std::cerr << status.message() << "\n";
    return 1;
  }
  report("new", rows, seconds, before);
  return 0;
}

int run_baseline(int rows, const std::string& out) {
  const long before = status_kib("VmRSS:");
  reset_peak();
  lxw_error error = LXW_NO_ERROR;
  const double seconds = timed([&] {
    lxw_workbook_options writer_options{};
    writer_options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(out.c_str(), &writer_options);
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, "Data");
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    format_set_border(bold, LXW_BORDER_THIN);
    lxw_format* fill = workbook_add_format(workbook);
    format_set_pattern(fill, LXW_PATTERN_SOLID);
    format_set_fg_color(fill, 0x1E293B);
    format_set_font_color(fill, 0xFFFFFF);
    lxw_format* plain = workbook_add_format(workbook);
    format_set_font_name(plain, "Calibri");
    format_set_font_size(plain, 11);
    const auto names = header();
    for (int c = 0; c < kColumns; ++c) worksheet_write_string(worksheet, 0, c, names[c].c_str(), bold);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        lxw_format* format = c == 0 ? fill : c == 1 ? plain : nullptr;
        const std::string text = cell_text(r, c);
        if (c % 4 < 2) {
          worksheet_write_number(worksheet, r + 1, c, std::strtod(text.c_str(), nullptr), format);
        } else {
          worksheet_write_string(worksheet, r + 1, c, text.c_str(), format);
        }
      }
    }
    worksheet_freeze_panes(worksheet, 1, 0);
    error = workbook_close(workbook);
  });
  if (error != LXW_NO_ERROR) {
    std::cerr << lxw_strerror(error) << "\n";
    return 1;
  }
  report("baseline", rows, seconds, before);
  return 0;
}

int make_source(int rows, const std::string& out) {
  // Written row by row, so that a source of a million rows takes little memory.
  lxw_workbook_options writer_options{};
  writer_options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(out.c_str(), &writer_options);
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook, "Data");
  const auto names = header();
  for (int c = 0; c < kColumns; ++c) worksheet_write_string(worksheet, 0, c, names[c].c_str(), nullptr);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const std::string text = cell_text(r, c);
      if (c % 4 < 2) {
        worksheet_write_number(worksheet, r + 1, c, std::strtod(text.c_str(), nullptr), nullptr);
      } else {
        worksheet_write_string(worksheet, r + 1, c, text.c_str(), nullptr);
      }
    }
  }
  return workbook_close(workbook) == LXW_NO_ERROR ? 0 : 1;
}

int run_rewrite(const std::string& source, const std::string& out, int changed_cells, bool insert_row = false,
                std::uint64_t source_rows_past_page = 0) {
  // The page's first 500 rows of the source, as the loader sends their texts,
  // with `changed_cells` cells changed.
  qv::MultiSheetData sheet;
  sheet.name = "Data";
  std::vector<std::vector<std::string>> page_rows;
  page_rows.push_back(header());
  for (int r = 0; r < kPageRows - 1; ++r) {
    std::vector<std::string> cells;
    for (int c = 0; c < kColumns; ++c) {
      std::string text = cell_text(r, c);
      cells.push_back(text);
    }
    page_rows.push_back(std::move(cells));
  }
  if (insert_row) {
    // A row inserted above the first data row, as the grid sends it: where
    // each row and column came from, and the rows past the page held back.
    page_rows.insert(page_rows.begin() + 1, std::vector<std::string>(kColumns));
    page_rows[1][0] = "inserted";
    sheet.sourceRows.emplace();
    for (int r = 0; r < kPageRows; ++r) {
      if (r == 1) sheet.sourceRows->push_back(std::nullopt);
      sheet.sourceRows->push_back(r);
    }
    sheet.rowsHeldBack = source_rows_past_page;
    sheet.sourceColumns.emplace();
    for (int c = 0; c < kColumns; ++c) sheet.sourceColumns->push_back(c);
  }
  for (int k = 0; k < changed_cells; ++k) page_rows[1 + k * 37][k % kColumns] = "changed " + std::to_string(k);
  sheet.rows = page_rows;
  std::vector<qv::MultiSheetData> sheets;
  sheets.push_back(std::move(sheet));
  NullSink sink;
  qv::RowProgress progress(sink, kPageRows);
  const long before = status_kib("VmRSS:");
  reset_peak();
  qv::Status status;
  const double seconds =
      timed([&] { status = qv::export_xlsx(sheets, out, qv::ExportOptions{}, {}, source, progress); });
  if (!status) {
    std::cerr << status.message() << "\n";
    return 1;
  }
  report(insert_row ? "insert-row" : changed_cells == 0 ? "unedited" : "rewrite", kPageRows, seconds, before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string(argv[1]) == "insert-row")) {
    std::cerr << "usage: xlsx_write_bench new|baseline|make-source ROWS OUT | rewrite|unedited SOURCE OUT | insert-row SOURCE OUT ROWS_PAST_PAGE\n";
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "new") return run_new(std::atoi(argv[2]), argv[3]);
  if (mode == "baseline") return run_baseline(std::atoi(argv[2]), argv[3]);
  if (mode == "make-source") return make_source(std::atoi(argv[2]), argv[3]);
  if (mode == "rewrite") return run_rewrite(argv[2], argv[3], 10);
  if (mode == "unedited") return run_rewrite(argv[2], argv[3], 0);
  // The source's rows past the page's 500 are told by its dimension.
  if (mode == "insert-row") return run_rewrite(argv[2], argv[3], 0, true, std::strtoull(argv[4], nullptr, 10));
  std::cerr << "unknown mode " << mode << "\n";
  return 2;
}
