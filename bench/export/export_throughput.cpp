// Export throughput per format (the text formats, ODS and XLSX) for a large
// sheet sent as the page sends it, and for the path that reads a long
// source's rows past the page's 500.
//
//   export_throughput [rows] [folder]      (defaults: 1000000, /dev/shm)
//
// The default folder is in memory, so the figures are the writers' own pace
// rather than the disk's; the raw line shows what plain 8 KiB writes reach.
//
// Each measurement runs in a child process so its peak memory is its own:
// "extra peak" is the child's peak resident size minus its size at the start
// (the input sheet, built before the fork, is not counted).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "export/export_preview_sheets.h"
#include "reading/read_source_rows.h"

namespace {

class NullSink : public qv::EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  }
  return 0;
}

// Numbers, floats, repeated texts and unique texts, 20 columns.
std::vector<std::string> make_row(std::size_t r) {
  static const char* cities[] = {"Oslo", "Zürich", "New York", "São Paulo", "Tokyo", "Nairobi"};
  std::vector<std::string> row;
  row.reserve(20);
  for (int c = 0; c < 20; ++c) {
    switch (c % 4) {
      case 0: row.push_back(std::to_string(r * 20 + c)); break;
      case 1: row.push_back(std::to_string(static_cast<double>(r) / 7.0 + c)); break;
      case 2: row.push_back(cities[(r + c) % 6]); break;
      default: row.push_back("item " + std::to_string(r) + "-" + std::to_string(c) + " \"q\""); break;
    }
  }
  return row;
}

std::vector<std::string> header_row() {
  std::vector<std::string> header;
  for (int c = 0; c < 20; ++c) header.push_back("column " + std::to_string(c + 1));
  return header;
}

// Runs `prepare` (untimed) and then `work` in a child; prints seconds, output
// size and the peak beyond what `prepare` left resident.
void measure(const std::string& label, const std::string& output, const std::function<void()>& prepare,
             const std::function<bool()>& work) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    prepare();
    const long start_kib = status_kib("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const bool ok = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak_kib = status_kib("VmHWM");
    std::error_code ignored;
    const double mb = output.empty() ? 0 : std::filesystem::file_size(output, ignored) / 1e6;
    std::printf("%-28s %s %8.2f s %9.1f MB out %8.1f MB/s  extra peak %7.1f MB\n", label.c_str(),
                ok ? "ok  " : "FAIL", seconds, mb, mb / seconds, (peak_kib - start_kib) / 1024.0);
    if (!output.empty()) std::filesystem::remove(output, ignored);
    std::fflush(stdout);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

qv::MultiSheetData make_sheet(std::size_t rows) {
  qv::MultiSheetData sheet;
  sheet.name = "Data";
  sheet.rows.add_row(header_row());
  for (std::size_t r = 1; r <= rows; ++r) sheet.rows.add_row(make_row(r));
  return sheet;
}

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::string folder = argc > 2 ? argv[2] : "/dev/shm";
  std::printf("sheet of %zu rows x 20 columns, output in %s\n", rows, folder.c_str());
  // Each child builds the sheet itself (untimed) and moves it into the export,
  // as the command router does; the time includes releasing it.
  std::vector<qv::MultiSheetData> sheets;
  auto build = [&] { sheets.push_back(make_sheet(rows)); };

  // Plain 8 KiB writes of about the CSV's size: the file system's own pace.
  {
    const std::string path = folder + "/qv-bench-raw.bin";
    const std::size_t bytes = rows * 240;
    measure("raw 8 KiB writes", path, [] {}, [&] {
      std::string chunk(8192, 'x');
      std::FILE* f = std::fopen(path.c_str(), "wb");
      for (std::size_t written = 0; written < bytes; written += chunk.size()) std::fwrite(chunk.data(), 1, chunk.size(), f);
      return std::fclose(f) == 0;
    });
  }

  // What releasing the moved-in sheet alone costs, part of every line below.
  measure("releasing the input alone", "", build, [&] {
    sheets.clear();
    return true;
  });

  for (const char* format : {"csv", "tsv", "txt", "json", "xml", "html", "md", "rtf", "sql", "vcard", "ods", "xlsx"}) {
    const std::string path = folder + "/qv-bench-out." + format;
    measure(format, path, build, [&] {
      NullSink sink;
      qv::Status status =
          qv::export_preview_sheets(sink, std::move(sheets), path, format, qv::ExportOptions{}, {}, std::nullopt);
      if (!status) std::fprintf(stderr, "%s\n", status.message().c_str());
      return status.is_ok();
    });
  }

  // The appended-rows path: a source CSV of the same rows on disk, the page
  // holding its first 500 rows.
  const std::string source = folder + "/qv-bench-source.csv";
  {
    NullSink sink;
    qv::Status written =
        qv::export_preview_sheets(sink, {make_sheet(rows)}, source, "csv", qv::ExportOptions{}, {}, std::nullopt);
    if (!written) return 1;
  }
  std::printf("source file: %.1f MB\n", std::filesystem::file_size(source) / 1e6);
  // The page holds the header and 499 rows; the loader held back the rest.
  auto build_page = [&] {
    sheets.push_back(make_sheet(499));
    sheets.back().rowsHeldBack = rows + 1 - 500;
  };
  // The same, sorted on the page by a column of repeated texts.
  auto build_sorted_page = [&] {
    build_page();
    qv::SheetSort sort;
    sort.sourceColumn = 2;
    const qv::TextRows& rows = sheets.back().rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      sort.keys.emplace_back(rows[r].size() > 2 ? std::string(rows[r][2]) : std::string());
    }
    sheets.back().sorts.push_back(std::move(sort));
  };

  measure("read source alone", "", [] {}, [&] {
    std::size_t count = 0;
    qv::Status status = qv::read_source_rows(source, [&](std::string_view, const std::vector<qv::CellValue>&) {
      ++count;
      return qv::Status::ok();
    });
    return status.is_ok() && count == rows + 1;
  });
  for (const char* format : {"csv", "json", "html"}) {
    const std::string path = folder + "/qv-bench-appended." + format;
    measure(std::string("appended rows -> ") + format, path, build_page, [&] {
      NullSink sink;
      qv::Status status =
          qv::export_preview_sheets(sink, std::move(sheets), path, format, qv::ExportOptions{}, {}, source);
      if (!status) std::fprintf(stderr, "%s\n", status.message().c_str());
      return status.is_ok();
    });
  }
  {
    const std::string path = folder + "/qv-bench-appended-sorted.csv";
    measure("appended rows, sorted -> csv", path, build_sorted_page, [&] {
      NullSink sink;
      qv::Status status =
          qv::export_preview_sheets(sink, std::move(sheets), path, "csv", qv::ExportOptions{}, {}, source);
      if (!status) std::fprintf(stderr, "%s\n", status.message().c_str());
      return status.is_ok();
    });
  }
  std::filesystem::remove(source);
  return 0;
}
