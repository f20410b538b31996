// A sheet with a cell per script, and the checks that a PDF of it draws and
// holds every cell as written: ink in every cell and under every word, and
// pdftotext's text of each cell equal to the cell's text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "pdf_run.h"

namespace qv::testing {

// One cell a row, in one column.
inline const std::vector<std::string>& script_cells() {
  static const std::vector<std::string> cells{
      "Plain Latin text",
      "한국어 똠방각하 펲",                        // Korean, rare syllables too
      "𠮷野家 𩸽 定食",                            // CJK beyond the 16-bit range
      "Party 🎉 👍 👍🏽 ❤️ 🇫🇷 👨‍👩‍👧 ok",      // emoji, with modifiers, a flag, a joined family
      "বাংলা ভাষা ক্ষ",                            // Bengali, with a conjunct
      "עברית 123 abc שלום",                         // Hebrew mixed with digits and Latin
      "Total: العربية 2024 Excel",                  // Arabic among Latin and digits
      "हिन्दी नमस्ते कि",                          // Devanagari, a vowel sign before its consonant
      "ภาษาไทย สวัสดี",                            // Thai
      "தமிழ் አማርኛ සිංහල ខ្មែរ",                 // Tamil, Ethiopic, Sinhala, Khmer
  };
  return cells;
}

inline std::vector<std::vector<std::string>> one_cell_a_row(const std::vector<std::string>& cells) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& cell : cells) rows.push_back({cell});
  return rows;
}

// Whether `text` holds Hebrew or Arabic letters (UTF-8 lead bytes D6 to DD).
inline bool has_right_to_left(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0xD6 && byte <= 0xDD;
  });
}

// The words of a line, sorted, with the embedding marks (U+202A to U+202C)
// that pdftotext sets around each right-to-left stretch taken for spaces.
// pdftotext lays out the stretches of a line from left to right as they
// stand on the page, each in its own reading order, so a right-to-left word
// reads as written while the words of a mixed line come in the page's order.
inline std::vector<std::string> sorted_words(std::string line) {
  for (const char* mark : {"\u202A", "\u202B", "\u202C"}) {
    for (auto at = line.find(mark); at != std::string::npos; at = line.find(mark)) line.replace(at, 3, " ");
  }
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  std::sort(words.begin(), words.end());
  return words;
}

// The lines of pdftotext's text of page 1 that are not blank.
inline std::vector<std::string> text_lines(const std::string& path) {
  std::istringstream text(pdf_text(path, 1));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    const auto end = line.find_last_not_of(" \f");
    if (end != std::string::npos) lines.push_back(line.substr(0, end + 1));
  }
  return lines;
}

// The rows of pixels between the horizontal frame lines of page 1's
// one-column table, top to bottom: found on a column of pixels just inside
// the table's right frame, where no text of a short left-aligned cell is.
struct PixelRows {
  int top = 0, bottom = 0;
};
inline std::vector<PixelRows> table_cells(const PagePixels& page, int dpi) {
  const int x = static_cast<int>((210.0 - 10.0 - 1.0) / 25.4 * dpi);
  std::vector<int> lines;
  for (int y = 0; y < page.height; ++y) {
    if (page.at(x, y)[0] < 160 && (lines.empty() || y > lines.back() + 1)) lines.push_back(y);
    else if (page.at(x, y)[0] < 160) lines.back() = y;
  }
  std::vector<PixelRows> cells;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) cells.push_back(PixelRows{lines[i] + 2, lines[i + 1] - 1});
  return cells;
}

inline int ink_between(const PagePixels& page, const PixelRows& rows, int dpi) {
  const int left = static_cast<int>(10.5 / 25.4 * dpi), right = static_cast<int>(199.0 / 25.4 * dpi);
  int ink = 0;
  for (int y = rows.top; y < rows.bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (page.at(x, y)[0] < 128) ++ink;
    }
  }
  return ink;
}

// Every cell of `cells` (one a row, on page 1) is drawn and extracted as
// written.
inline void expect_cells_drawn_as_written(const std::string& path, const std::string& prefix,
                                          const std::vector<std::string>& cells) {
  const int dpi = 100;
  const PagePixels page = render_page(path, prefix, 1, dpi);
  ASSERT_FALSE(page.rgb.empty());
  const std::vector<PixelRows> boxes = table_cells(page, dpi);
  ASSERT_EQ(boxes.size(), cells.size()) << "cells framed on page 1";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_GT(ink_between(page, boxes[i], dpi), 40) << cells[i] << " is drawn";
  }
  // Each word where pdftotext places it shows ink: no character is blank.
  for (const PdfWord& word : pdf_words(path, 1)) EXPECT_GT(ink_in(page, word, dpi), 3) << word.text << " is drawn";

  const std::vector<std::string> lines = text_lines(path);
  for (const auto& cell : cells) {
    if (!has_right_to_left(cell)) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), cell), lines.end()) << cell << " extracted as written";
      continue;
    }
    const auto same_words = [&](const std::string& line) { return sorted_words(line) == sorted_words(cell); };
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), same_words)) << cell << " extracted word for word";
  }
}

}  // namespace qv::testing
