// A sheet with a cell per script, and the checks that a PDF of it draws and
// holds every cell as written: ink in every cell and under every word, and
// pdftotext's text of each cell equal to the cell's text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// Cells that test what a text holds besides letters, and marks that reach
// far above or below their letters; each with the text a reader of the PDF
// should find for it.
struct MarkCase {
  const char* what;
  std::string cell;
  std::string extracted;
};
inline const std::vector<MarkCase>& mark_cases() {
  static const std::vector<MarkCase> cases{
      // cairo refuses noncharacters in a text: drawn and kept as the mark.
      {"noncharacters", "a\uFDD0b\uFFFEc\U0001FFFFd\U0010FFFE", "a\uFFFDb\uFFFDc\uFFFDd\uFFFD"},
      {"private use", "p\uE000q", "p\uE000q"},
      {"new emoji", "Love 🥰 🥺 🥳", "Love 🥰 🥺 🥳"},
      {"emoji sequences", "Seen 🇫🇷 👨‍👩‍👧 👍🏽 1️⃣", "Seen 🇫🇷 👨‍👩‍👧 👍🏽 1️⃣"},
      {"variation selector", "葛\U000E0100城", "葛\U000E0100城"},
      {"pointed Hebrew", "עִבְרִית שָׁלוֹם", "עִבְרִית שָׁלוֹם"},
      {"Arabic harakat", "العَرَبِيَّة", "العَرَبِيَّة"},
      {"soft hyphen", "Fuß\u00ADball", "Fuß\u00ADball"},
      {"Tibetan", "བསྒྲུབས་ཀྱི", "བསྒྲུབས་ཀྱི"},
      {"Gurmukhi", "ਸਿੰਘ ਗੁਰਮੁਖੀ", "ਸਿੰਘ ਗੁਰਮੁਖੀ"},
      {"Kannada", "ಕನ್ನಡ ಸ್ತ್ರೀ", "ಕನ್ನಡ ಸ್ತ್ರೀ"},
      {"Tamil", "தமிழ் கூ", "தமிழ் கூ"},
      {"Khmer", "ស្ត្រី ខ្មែរ", "ស្ត្រី ខ្មែរ"},
      {"Arabic dots", "تجب قلب", "تجب قلب"},
  };
  return cases;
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
  std::vector<PixelRows> lines;  // each frame line's first and last row of pixels
  for (int y = 0; y < page.height; ++y) {
    if (page.at(x, y)[0] >= 160) continue;
    if (lines.empty() || y > lines.back().bottom + 1) lines.push_back(PixelRows{y, y});
    else lines.back().bottom = y;
  }
  std::vector<PixelRows> cells;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) cells.push_back(PixelRows{lines[i].bottom + 2, lines[i + 1].top - 1});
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

// The line of text without the embedding marks pdftotext sets around
// right-to-left stretches.
inline std::string without_embedding_marks(std::string line) {
  for (const char* mark : {"\u202A", "\u202B", "\u202C"}) {
    for (auto at = line.find(mark); at != std::string::npos; at = line.find(mark)) line.erase(at, 3);
  }
  return line;
}

// Page 1 holds a table of the rows of mark_rows: the first cell of each row
// shows ink, and none of it touches the cell's frame above or below (ink
// that crossed the frame would be cut at it, and touch it).
inline void expect_ink_inside_cells(const std::string& path, const std::string& prefix,
                                    const std::vector<std::string>& cells) {
  const int dpi = 300;
  const PagePixels page = render_page(path, prefix, 1, dpi);
  ASSERT_FALSE(page.rgb.empty());
  const std::vector<PixelRows> boxes = table_cells(page, dpi);
  ASSERT_EQ(boxes.size(), cells.size()) << "rows framed on page 1 of " << path;
  // The first column ends at the frame line left of the second column's
  // texts (or at the table's right frame).
  double second_points = 200.0 / 25.4 * 72;
  for (const PdfWord& word : pdf_words(path, 1)) {
    if (word.text == "x") second_points = std::min(second_points, word.x_min);
  }
  int right = static_cast<int>(second_points / 72 * dpi) - 1;
  const int middle = (boxes.front().top + boxes.front().bottom) / 2;
  while (right > 0 && page.at(right, middle)[0] >= 160) --right;
  right -= 2;
  const int left = static_cast<int>(10.0 / 25.4 * dpi) + 3;
  const auto ink = [&](int from, int to) {
    int dark = 0;
    for (int y = from; y < to; ++y) {
      for (int x = left; x < right; ++x) dark += page.at(x, y)[0] < 128 ? 1 : 0;
    }
    return dark;
  };
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const PixelRows& box = boxes[i];
    EXPECT_GT(ink(box.top, box.bottom), 20) << cells[i] << " is drawn";
    // The rows of pixels next to the frame lines.
    EXPECT_EQ(ink(box.top - 1, box.top), 0) << cells[i] << " touches the frame above, in " << path;
    EXPECT_EQ(ink(box.bottom, box.bottom + 1), 0) << cells[i] << " touches the frame below, in " << path;
  }
}

// The rows of a table of `columns` columns, one a case: the case's cell,
// then cells of "x". The column count sets the font size (10, 8, 6 and 4
// points for 1, 9, 13 and 21 columns).
inline std::vector<std::vector<std::string>> mark_rows(std::size_t columns) {
  std::vector<std::vector<std::string>> rows;
  for (const MarkCase& c : mark_cases()) {
    rows.emplace_back(columns, "x");
    rows.back()[0] = c.cell;
  }
  return rows;
}

// The cases' cells drawn one a row in one column (page 1 of `path`): each
// read back by pdftotext as the case says, in its layout and in the order
// the text is drawn (-raw, which shows whether the text of a right-to-left
// word is held in its logical order), each new emoji in colour.
inline void expect_mark_cases_read_back(const std::string& path, const std::string& prefix) {
  const std::vector<std::string> lines = text_lines(path);
  std::string raw;
  for (char c : command_output("pdftotext -raw -enc UTF-8 -f 1 -l 1 '" + path + "' -")) {
    if (c != '\n' && c != ' ') raw += c;
  }
  raw = without_embedding_marks(raw);
  for (const MarkCase& c : mark_cases()) {
    const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return without_embedding_marks(line) == c.extracted;
    });
    EXPECT_TRUE(found) << c.what << ": " << c.extracted << " not in\n" << pdf_text(path, 1);
    std::string compact = c.extracted;
    compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
    EXPECT_NE(raw.find(compact), std::string::npos) << c.what << ": " << c.extracted << " not in -raw\n" << raw;
  }
  const PagePixels page = render_page(path, prefix, 1, 100);
  const std::vector<PixelRows> boxes = table_cells(page, 100);
  const auto emoji = std::find_if(mark_cases().begin(), mark_cases().end(),
                                  [](const MarkCase& c) { return std::string(c.what) == "new emoji"; });
  const auto row = static_cast<std::size_t>(emoji - mark_cases().begin());
  ASSERT_LT(row, boxes.size());
  int coloured = 0;
  for (int y = boxes[row].top; y < boxes[row].bottom; ++y) {
    for (int x = 0; x < page.width; ++x) {
      const unsigned char* p = page.at(x, y);
      coloured += std::abs(p[0] - p[2]) > 80 ? 1 : 0;
    }
  }
  EXPECT_GT(coloured, 30) << "the new emoji are drawn in colour";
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
