// Runs the PDF writer the way the preview export's dispatcher does (count the
// rows, write, commit, end-of-run event) and reads the result with poppler's
// command-line readers.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "export/export_row_source.h"
#include "export/pdf_sheets.h"
#include "support/capture_sink.h"

namespace qv::testing {

inline Status run_pdf_writer(const std::vector<MultiSheetData>& sheets, const std::string& path, CaptureSink& sink,
                             const std::vector<std::uint64_t>& columns = {}, const ExportOptions& options = {}) {
  const AppendedSourceRows none;
  std::vector<std::uint64_t> sheet_rows;
  std::uint64_t total = 0;
  for (const auto& sheet : sheets) {
    auto rows = count_export_rows(sheet, columns, options, none);
    if (!rows) return rows.status();
    sheet_rows.push_back(rows.value());
    total += rows.value();
  }
  RowProgress progress(sink, static_cast<std::uint32_t>(total));
  auto output = OutputFile::create(path);
  if (!output) return output.status();
  SheetExportRun run{sheets, columns, options, none, sheet_rows, progress, output.value()};
  if (Status status = write_pdf_sheets(run); !status) return status;
  if (Status committed = output.value().commit(); !committed) return committed;
  progress.finish();
  return Status::ok();
}

inline MultiSheetData pdf_sheet(std::string name, std::vector<std::vector<std::string>> rows) {
  MultiSheetData sheet;
  sheet.name = std::move(name);
  sheet.rows = std::move(rows);
  return sheet;
}

// The standard output of a shell command.
inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

inline std::string pdf_text(const std::string& path, int page = 0) {
  const std::string pages = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  return command_output("pdftotext -enc UTF-8" + pages + " '" + path + "' -");
}

// A word as pdftotext -bbox places it on its page, in points from the top left.
struct PdfWord {
  std::string text;
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

inline std::vector<PdfWord> pdf_words(const std::string& path, int page = 1) {
  const std::string page_range = " -f " + std::to_string(page) + " -l " + std::to_string(page);
  const std::string xml = command_output("pdftotext -bbox -enc UTF-8" + page_range + " '" + path + "' -");
  std::vector<PdfWord> words;
  auto number_after = [&](std::size_t from, const char* key) {
    const std::size_t at = xml.find(key, from) + std::string(key).size();
    return std::stod(xml.substr(at));
  };
  for (std::size_t at = xml.find("<word "); at != std::string::npos; at = xml.find("<word ", at + 1)) {
    PdfWord word;
    word.x_min = number_after(at, "xMin=\"");
    word.y_min = number_after(at, "yMin=\"");
    word.x_max = number_after(at, "xMax=\"");
    word.y_max = number_after(at, "yMax=\"");
    const std::size_t begin = xml.find('>', at) + 1;
    word.text = xml.substr(begin, xml.find("</word>", begin) - begin);
    words.push_back(word);
  }
  return words;
}

inline int pdf_pages(const std::string& path) {
  const std::string info = command_output("pdfinfo '" + path + "'");
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

}  // namespace qv::testing
