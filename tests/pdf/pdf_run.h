// Runs the PDF writer the way the preview export's dispatcher does (count the
// rows, write, commit, end-of-run event) and reads the result with poppler's
// command-line readers.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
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

// A page as pdftoppm renders it.
struct PagePixels {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // width * height * 3, row by row
  const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// One page rendered by pdftoppm.
inline PagePixels render_page(const std::string& pdf, const std::string& prefix, int page_number, int dpi) {
  const std::string number = std::to_string(page_number);
  command_output("pdftoppm -r " + std::to_string(dpi) + " -f " + number + " -l " + number + " -singlefile '" + pdf +
                 "' '" + prefix + "'");
  std::ifstream in(prefix + ".ppm", std::ios::binary);
  std::string magic;
  int max = 0;
  PagePixels page;
  in >> magic >> page.width >> page.height >> max;
  in.get();
  if (magic != "P6") return {};
  page.rgb.resize(static_cast<std::size_t>(page.width) * page.height * 3);
  in.read(reinterpret_cast<char*>(page.rgb.data()), static_cast<std::streamsize>(page.rgb.size()));
  return page;
}

// The dark pixels inside a word's box as pdftotext places it (in colour
// too: a pixel with a dark channel).
inline int ink_in(const PagePixels& page, const PdfWord& word, int dpi) {
  int ink = 0;
  const int bottom = std::min(page.height, static_cast<int>(word.y_max * dpi / 72));
  const int right = std::min(page.width, static_cast<int>(word.x_max * dpi / 72));
  for (int y = std::max(0, static_cast<int>(word.y_min * dpi / 72)); y < bottom; ++y) {
    for (int x = std::max(0, static_cast<int>(word.x_min * dpi / 72)); x < right; ++x) {
      const unsigned char* p = page.at(x, y);
      if (std::min({p[0], p[1], p[2]}) < 128) ++ink;
    }
  }
  return ink;
}

inline int pdf_pages(const std::string& path) {
  const std::string info = command_output("pdfinfo '" + path + "'");
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// A sheet of `columns` columns: the header h0, h1, ... and `rows` rows of
// r{row}c{column}.
inline std::vector<std::vector<std::string>> numbered_grid(int columns, int rows) {
  std::vector<std::vector<std::string>> grid(1);
  for (int c = 0; c < columns; ++c) grid[0].push_back("h" + std::to_string(c));
  for (int r = 1; r <= rows; ++r) {
    grid.emplace_back();
    for (int c = 0; c < columns; ++c) grid.back().push_back("r" + std::to_string(r) + "c" + std::to_string(c));
  }
  return grid;
}

// The texts of `grid` that pdftotext does not find as words of the document.
inline std::vector<std::string> texts_not_found(const std::string& path,
                                                const std::vector<std::vector<std::string>>& grid) {
  std::istringstream text(pdf_text(path));
  std::set<std::string> words;
  for (std::string word; text >> word;) words.insert(word);
  std::vector<std::string> missing;
  for (const auto& row : grid) {
    for (const auto& cell : row) {
      if (!words.count(cell)) missing.push_back(cell);
    }
  }
  return missing;
}

// The words of the page that show no ink where pdftotext places them (text
// drawn outside its cell's clip, or in a glyph with an empty outline).
inline std::vector<std::string> words_without_ink(const std::string& path, const std::string& prefix, int page,
                                                  int dpi = 150) {
  const PagePixels pixels = render_page(path, prefix, page, dpi);
  std::vector<std::string> blank;
  if (pixels.rgb.empty()) return {"(page " + std::to_string(page) + " not rendered)"};
  for (const PdfWord& word : pdf_words(path, page)) {
    if (ink_in(pixels, word, dpi) < 3) blank.push_back(word.text);
  }
  return blank;
}

}  // namespace qv::testing
