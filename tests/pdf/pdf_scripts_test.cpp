// Text as written in the PDF writer: every script drawn from a face that
// has it (shaped, right-to-left runs in reading order), a character no face
// has drawn as the replacement mark, fallback faces embedded as subsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "formats/pdf_code_points.h"
#include "formats/pdf_fonts.h"
#include "formats/pdf_text_shaping.h"
#include "pdf_run.h"
#include "script_cells.h"
#include "support/scratch_dir.h"

namespace qv {
namespace {

using testing::command_output;
using testing::pdf_sheet;
using testing::PdfWord;
using testing::run_pdf_writer;

class PdfScriptsTest : public ::testing::Test {
 protected:
  testing::ScratchDir dir;
  testing::CaptureSink sink;
};

// The font lines of pdffonts (below its two header lines).
std::vector<std::string> font_lines(const std::string& path) {
  std::istringstream fonts(command_output("pdffonts '" + path + "'"));
  std::vector<std::string> lines;
  int header = 2;
  for (std::string line; std::getline(fonts, line);) {
    if (header > 0) {
      --header;
    } else if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

const PdfWord* find_word(const std::vector<PdfWord>& words, const std::string& text) {
  const auto at = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) { return w.text == text; });
  return at == words.end() ? nullptr : &*at;
}

TEST_F(PdfScriptsTest, EveryScriptIsDrawnAndExtractedAsWritten) {
  const std::string path = dir.file("scripts.pdf");
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("Scripts", testing::one_cell_a_row(testing::script_cells()))}, path, sink)
                  .is_ok());
  testing::expect_cells_drawn_as_written(path, dir.file("scripts"), testing::script_cells());

  // Every face embedded is a subset of its file.
  const std::vector<std::string> fonts = font_lines(path);
  for (const std::string& line : fonts) EXPECT_NE(line.find(" yes yes "), std::string::npos) << line;
  for (const char* face : {"+Symbola", "+HanaMin", "+NotoSansBengali",
                           "+NotoSansTamil", "+NotoSansEthiopic", "+NotoSansSinhala", "+NotoSansKhmer"}) {
    EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(), [&](const std::string& l) { return l.find(face) != l.npos; }))
        << face;
  }
}

// Noncharacters, private use, emoji newer than Symbola, a variation
// selector, points and harakat, a soft hyphen, and marks far above and below
// their letters: every cell is drawn and read back as written, and its ink
// stays inside its cell, at every font size of the writer.
TEST_F(PdfScriptsTest, MarksAndRareCharactersAreKeptAndStayInsideTheirCells) {
  std::vector<std::string> cells;
  for (const testing::MarkCase& c : testing::mark_cases()) cells.push_back(c.cell);
  for (const std::size_t columns : {1, 9, 13, 21}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    const std::string path = dir.file("marks" + std::to_string(columns) + ".pdf");
    const Status written = run_pdf_writer({pdf_sheet("Marks", testing::mark_rows(columns))}, path, sink);
    ASSERT_TRUE(written.is_ok()) << written.message();
    if (columns == 1) testing::expect_mark_cases_read_back(path, dir.file("marks"));
    testing::expect_ink_inside_cells(path, dir.file("marks"), cells);
  }
}

// A soft hyphen draws nothing inside a line; where a line breaks at it, a
// hyphen is drawn at the line's end (and the text keeps the soft hyphen).
TEST_F(PdfScriptsTest, ASoftHyphenIsDrawnOnlyWhereALineBreaksAtIt) {
  const std::string word = "Donau\u00ADdampf\u00ADschiff\u00ADfahrt";
  const std::string path = dir.file("hyphen.pdf");
  // The long text of the second column leaves the first too narrow for the word.
  ASSERT_TRUE(run_pdf_writer(
                  {pdf_sheet("Hyphens", {{"Fuß\u00ADball"}, {"Fußball"}, {"Fuß-ball"}, {word, std::string(400, 'w')}})},
                  path, sink)
                  .is_ok());
  const std::vector<std::string> lines = testing::text_lines(path);
  for (const char* line : {"Donau\u00AD", "dampf\u00AD", "schiff\u00AD", "fahrt"}) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; }))
        << line << " in\n" << testing::pdf_text(path);
  }
  const int dpi = 300;
  const auto page = testing::render_page(path, dir.file("hyphen"), 1, dpi);
  const auto boxes = testing::table_cells(page, dpi);
  ASSERT_EQ(boxes.size(), 4u);
  // (Letters set with kerning and without differ by a few pixels; a hyphen
  // is more.)
  const int soft = testing::ink_between(page, boxes[0], dpi), none = testing::ink_between(page, boxes[1], dpi),
            hard = testing::ink_between(page, boxes[2], dpi);
  EXPECT_LE(std::abs(soft - none), 12) << soft << " " << none;
  EXPECT_GE(hard, none + 30) << hard << " " << none;
  // The broken word's lines: each but the last ends in a hyphen's ink.
  const auto words = testing::pdf_words(path);
  for (const char* piece : {"Donau\u00AD", "dampf\u00AD", "schiff\u00AD"}) {
    const PdfWord* at = find_word(words, piece);
    ASSERT_NE(at, nullptr) << piece;
    PdfWord end = *at;
    end.x_min = end.x_max - (end.y_max - end.y_min) * 0.3;
    EXPECT_GT(testing::ink_in(page, end, dpi), 3) << piece << " ends in a hyphen";
  }
}

// An emoji sequence (a flag, a family, a skin tone, a keycap) is one colour
// picture, held once in the document however often it stands; an emoji
// Symbola has stands alone in Symbola's outline.
TEST_F(PdfScriptsTest, EmojiSequencesAreOnePictureEach) {
  const std::string path = dir.file("sequences.pdf");
  const std::string cell = "Seen 🇫🇷 👨‍👩‍👧 👍🏽 1️⃣ 🇫🇷 🎉";
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("Emoji", {{cell}})}, path, sink).is_ok());
  const std::vector<std::string> lines = testing::text_lines(path);
  EXPECT_NE(std::find(lines.begin(), lines.end(), cell), lines.end()) << testing::pdf_text(path);
  // pdfimages lists each use of an image (page, number, type, ..., object).
  std::istringstream images(command_output("pdfimages -list '" + path + "'"));
  std::set<std::string> pictures;
  int uses = 0;
  for (std::string line; std::getline(images, line);) {
    std::istringstream fields(line);
    std::vector<std::string> field{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    if (field.size() < 11 || field[2] != "image") continue;
    ++uses;
    pictures.insert(field[10]);
  }
  EXPECT_EQ(uses, 5) << command_output("pdfimages -list '" + path + "'");
  EXPECT_EQ(pictures.size(), 4u);
  const std::vector<std::string> fonts = font_lines(path);
  EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(), [](const std::string& l) { return l.find("+Symbola") != l.npos; }));
}

// Right-to-left runs read from right to left, and the numbers and Latin
// words among them keep their own order, as a spreadsheet shows them.
TEST_F(PdfScriptsTest, RightToLeftTextIsInReadingOrder) {
  const std::string path = dir.file("bidi.pdf");
  const Status written = run_pdf_writer({pdf_sheet("Bidi", {{"עברית 123 abc שלום"}})}, path, sink);
  ASSERT_TRUE(written.is_ok()) << written.message();
  // pdftotext places each letter of a right-to-left word as a word of its
  // own (the page holds them in reading order, each left of the one before).
  const auto words = testing::pdf_words(path);
  auto left_ends = [&](const std::string& text) {
    std::vector<double> lefts;
    for (char32_t c : decode_utf8(text)) {
      std::string letter;
      append_utf8(letter, c);
      const PdfWord* word = find_word(words, letter);
      EXPECT_NE(word, nullptr) << letter;
      lefts.push_back(word ? word->x_min : 0);
    }
    return lefts;
  };
  const std::vector<double> hebrew = left_ends("עברית"), shalom = left_ends("שלום");
  const PdfWord* digits = find_word(words, "123");
  const PdfWord* latin = find_word(words, "abc");
  ASSERT_TRUE(digits && latin);
  // Each Hebrew word reads from right to left...
  EXPECT_TRUE(std::is_sorted(hebrew.rbegin(), hebrew.rend()));
  EXPECT_TRUE(std::is_sorted(shalom.rbegin(), shalom.rend()));
  // ...and the paragraph too: its first word stands rightmost, the number
  // and the Latin word keep their own order.
  EXPECT_LT(shalom.front(), latin->x_min);
  EXPECT_LT(latin->x_max, digits->x_min);
  EXPECT_LT(digits->x_max, hebrew.back());

  auto family = load_roboto_family();
  ASSERT_TRUE(family.is_ok()) << family.message();
  // The Hebrew word's glyphs from left to right are its letters from last to first.
  const PdfShapedLine word = shape_pdf_line(family.value(), PdfFace::Regular, 10, "עברית", true);
  ASSERT_EQ(word.runs.size(), 1u);
  const PdfGlyphRun& run = word.runs[0];
  EXPECT_EQ(run.cluster_flags, CAIRO_TEXT_CLUSTER_FLAG_BACKWARD);
  ASSERT_EQ(run.glyphs.size(), 5u);
  for (std::size_t g = 1; g < run.glyphs.size(); ++g) EXPECT_GT(run.glyphs[g].x, run.glyphs[g - 1].x);
  const FT_Face hebrew_face = family.value().drawing_face(PdfFace::Regular, U'ת')->glyphs;
  EXPECT_EQ(run.glyphs.front().index, FT_Get_Char_Index(hebrew_face, U'ת'));
  EXPECT_EQ(run.glyphs.back().index, FT_Get_Char_Index(hebrew_face, U'ע'));
}

// Shaping: Arabic letters take their joined forms (in one face for a whole
// word), a Devanagari vowel sign
// stands before its consonant, and no script draws the "missing" glyph.
TEST(PdfShaping, LettersJoinAndClustersForm) {
  auto family = load_roboto_family();
  ASSERT_TRUE(family.is_ok()) << family.message();
  const PdfFontFamily& fonts = family.value();
  auto glyphs_of = [&](const std::string& text, bool right_to_left = false) {
    std::vector<unsigned long> glyphs;
    for (const PdfGlyphRun& run : shape_pdf_line(fonts, PdfFace::Regular, 10, text, right_to_left).runs) {
      for (const cairo_glyph_t& glyph : run.glyphs) glyphs.push_back(glyph.index);
    }
    return glyphs;
  };
  // بيت: the middle letter ي joined on both sides is not its lone form.
  const auto alone = glyphs_of("ي", true);
  const auto joined = glyphs_of("بيت", true);
  ASSERT_EQ(alone.size(), 1u);
  ASSERT_EQ(joined.size(), 3u);
  EXPECT_NE(joined[1], alone[0]);

  // ہمیشہ (Urdu): one face draws the whole word, though the first face with
  // Arabic letters lacks ہ, so that its letters join.
  EXPECT_EQ(shape_pdf_line(fonts, PdfFace::Regular, 10, "ہمیشہ", true).runs.size(), 1u);

  // कि: the vowel sign ि is drawn left of क.
  const PdfShapedLine ki = shape_pdf_line(fonts, PdfFace::Regular, 10, "कि", false);
  ASSERT_EQ(ki.runs.size(), 1u);
  ASSERT_EQ(ki.runs[0].glyphs.size(), 2u);
  const FT_Face devanagari = fonts.drawing_face(PdfFace::Regular, U'क')->glyphs;
  EXPECT_EQ(ki.runs[0].glyphs[1].index, FT_Get_Char_Index(devanagari, U'क'));
  EXPECT_EQ(ki.runs[0].clusters.size(), 1u);  // one cluster: extracted as the two characters in order

  for (const std::string& cell : testing::script_cells()) {
    for (const PdfGlyphRun& run : shape_pdf_line(fonts, PdfFace::Regular, 10, cell, false).runs) {
      for (const cairo_glyph_t& glyph : run.glyphs) EXPECT_NE(glyph.index, 0u) << cell << " has a missing glyph";
    }
  }
}

// A character no face has is drawn as the replacement mark; the cell's
// other characters and its spaces stay, and the text extracted is the cell's.
TEST_F(PdfScriptsTest, ACharacterNoFaceHasIsDrawnAsTheReplacementMark) {
  const std::string with_mark = "ab\U000F0000cd x\u0378y";
  const std::string without = "abcd xy";
  const std::string path = dir.file("mark.pdf");
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("Marks", {{with_mark}, {without}})}, path, sink).is_ok());
  const std::vector<std::string> lines = testing::text_lines(path);
  EXPECT_NE(std::find(lines.begin(), lines.end(), with_mark), lines.end()) << testing::pdf_text(path);
  EXPECT_NE(std::find(lines.begin(), lines.end(), without), lines.end());

  const int dpi = 100;
  const auto page = testing::render_page(path, dir.file("mark"), 1, dpi);
  const auto cells = testing::table_cells(page, dpi);
  ASSERT_EQ(cells.size(), 2u);
  // Two marks' worth of ink more than the same letters without them.
  EXPECT_GT(testing::ink_between(page, cells[0], dpi), testing::ink_between(page, cells[1], dpi) + 40);

  auto family = load_roboto_family();
  ASSERT_TRUE(family.is_ok()) << family.message();
  const PdfDrawingFace& roboto = family.value().own(PdfFace::Regular);
  const PdfShapedLine shaped = shape_pdf_line(family.value(), PdfFace::Regular, 10, with_mark, false);
  std::vector<unsigned long> glyphs;
  for (const PdfGlyphRun& run : shaped.runs) {
    EXPECT_EQ(run.face, roboto.cairo);
    for (const cairo_glyph_t& glyph : run.glyphs) glyphs.push_back(glyph.index);
  }
  const auto mark = FT_Get_Char_Index(roboto.glyphs, 0xFFFD);
  ASSERT_NE(mark, 0u);
  EXPECT_EQ(std::count(glyphs.begin(), glyphs.end(), mark), 2);
  EXPECT_EQ(glyphs.size(), decode_utf8(with_mark).size());
}

// A fallback face is embedded only as the subset a document uses: an emoji
// adds a few KB to a Latin document, and a Hebrew word a few more (the
// faces' files are hundreds of KB to MBs, the colour emoji's 10 MB).
TEST_F(PdfScriptsTest, FallbackFacesAddOnlySmallSubsets) {
  const std::string latin = dir.file("latin.pdf");
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("Size", {{"Plain", "Latin"}, {"text", "only"}})}, latin, sink).is_ok());
  EXPECT_EQ(font_lines(latin).size(), 1u);
  struct Case {
    std::vector<std::vector<std::string>> rows;
    std::size_t faces;
    std::uintmax_t most_added;
  };
  const Case cases[] = {
      {{{"Plain", "Latin"}, {"text", "🎉"}}, 2, 6'000},
      {{{"Plain", "Latin"}, {"text 🎉", "שלום"}}, 3, 12'000},
      // A colour emoji: its picture once, however often it stands, and the
      // face of the invisible glyphs that carry its text.
      {{{"Plain", "Latin"}, {"text", "🥰 🥰 🥰"}}, 2, 12'000},
  };
  for (const Case& c : cases) {
    const std::string mixed = dir.file("mixed.pdf");
    ASSERT_TRUE(run_pdf_writer({pdf_sheet("Size", c.rows)}, mixed, sink).is_ok());
    const std::vector<std::string> fonts = font_lines(mixed);
    EXPECT_EQ(fonts.size(), c.faces) << command_output("pdffonts '" + mixed + "'");
    for (const std::string& line : fonts) EXPECT_NE(line.find(" yes yes "), std::string::npos) << line;
    EXPECT_LE(std::filesystem::file_size(mixed), std::filesystem::file_size(latin) + c.most_added) << c.rows[1][1];
  }
}

}  // namespace
}  // namespace qv
