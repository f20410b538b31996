// The PDF writer through the preview export's run: the texts, fonts, pages
// and styles that poppler's readers find in the files it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "core/utf8.h"
#include "formats/pdf_column_bands.h"
#include "formats/pdf_fonts.h"
#include "formats/pdf_table_document.h"
#include "pdf_run.h"
#include "support/scratch_dir.h"

namespace qv {
namespace {

using testing::command_output;
using testing::pdf_pages;
using testing::pdf_sheet;
using testing::pdf_text;
using testing::PdfWord;
using testing::run_pdf_writer;

using testing::ink_in;
using testing::PagePixels;
using testing::render_page;

PagePixels render_first_page(const std::string& pdf, const std::string& prefix, int dpi = 50) {
  return render_page(pdf, prefix, 1, dpi);
}

// Counts the pixels of page 1 for which `match` holds.
template <typename Match>
int count_pixels(const std::string& pdf, const std::string& prefix, Match match) {
  const PagePixels page = render_first_page(pdf, prefix);
  if (page.rgb.empty()) return -1;
  int count = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      const unsigned char* p = page.at(x, y);
      if (match(p[0], p[1], p[2])) ++count;
    }
  }
  return count;
}

std::size_t position_of(const std::string& text, const std::string& piece) {
  const auto at = text.find(piece);
  EXPECT_NE(at, std::string::npos) << "missing: " << piece << "\nin:\n" << text;
  return at;
}

class PdfWriterTest : public ::testing::Test {
 protected:
  testing::ScratchDir dir;
  testing::CaptureSink sink;
};

TEST_F(PdfWriterTest, SheetsGetHeadingsAndTheirOwnPagesWithTextsInOrder) {
  const std::string path = dir.file("sheets.pdf");
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("Latin", {{"Name", "City"}, {"Zoë", "Köln"}, {"Ørjan", "Århus"}}),
                              pdf_sheet("Кириллица", {{"Имя", "Город"}, {"Пётр", "Москва"}}),
                              pdf_sheet("Ελληνικά", {{"Όνομα"}, {"Αθηνά"}})},
                             path, sink)
                  .is_ok());
  EXPECT_EQ(pdf_pages(path), 3);
  const std::string first = pdf_text(path, 1);
  EXPECT_LT(position_of(first, "Sheet: Latin"), position_of(first, "Name"));
  EXPECT_LT(position_of(first, "Name"), position_of(first, "Zoë"));
  EXPECT_LT(position_of(first, "Zoë"), position_of(first, "Ørjan"));
  position_of(first, "Köln");
  position_of(first, "Århus");
  const std::string second = pdf_text(path, 2);
  EXPECT_LT(position_of(second, "Sheet: Кириллица"), position_of(second, "Имя"));
  EXPECT_LT(position_of(second, "Имя"), position_of(second, "Пётр"));
  position_of(second, "Москва");
  const std::string third = pdf_text(path, 3);
  EXPECT_LT(position_of(third, "Sheet: Ελληνικά"), position_of(third, "Αθηνά"));
  EXPECT_NE(command_output("pdfinfo '" + path + "'").find("Exported Data"), std::string::npos);
  // Per-row progress for the 7 rows, then the end-of-run event.
  EXPECT_EQ(sink.payloads().size(), 8u);
}

TEST_F(PdfWriterTest, EmbedsTheRobotoFacesInUse) {
  const std::string path = dir.file("fonts.pdf");
  MultiSheetData sheet = pdf_sheet("Faces", {{"plain", "bold", "italic", "both"}});
  auto style = [](bool bold, bool italic) {
    nlohmann::json s = nlohmann::json::object();
    if (bold) s["fontWeight"] = "bold";
    if (italic) s["fontStyle"] = "italic";
    return s;
  };
  sheet.cellStyles = std::vector<std::vector<nlohmann::json>>{
      {nullptr, style(true, false), style(false, true), style(true, true)}};
  ASSERT_TRUE(run_pdf_writer({sheet}, path, sink).is_ok());
  const std::string fonts = command_output("pdffonts '" + path + "'");
  for (const char* face : {"Roboto-Regular", "Roboto-Bold ", "Roboto-Italic", "Roboto-BoldItalic"}) {
    EXPECT_NE(fonts.find(face), std::string::npos) << face << "\n" << fonts;
  }
  std::istringstream lines(fonts);
  std::string line;
  int embedded = 0;
  while (std::getline(lines, line)) {
    if (line.find("Roboto") != std::string::npos) {
      EXPECT_NE(line.find(" yes "), std::string::npos) << line;
      ++embedded;
    }
  }
  EXPECT_EQ(embedded, 4);
}

TEST_F(PdfWriterTest, LongSheetsContinueOnFurtherPages) {
  std::vector<std::vector<std::string>> rows{{"Index", "Text"}};
  for (int i = 1; i <= 400; ++i) rows.push_back({"row" + std::to_string(i), "value " + std::to_string(i)});
  const std::string path = dir.file("long.pdf");
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("Long", rows), pdf_sheet("After", {{"x"}})}, path, sink).is_ok());
  const int pages = pdf_pages(path);
  EXPECT_GT(pages, 3);
  const std::string text = pdf_text(path);
  std::size_t last = 0;
  for (int i = 1; i <= 400; ++i) {
    const std::size_t at = position_of(text, "row" + std::to_string(i) + "\n");
    EXPECT_GT(at, last);
    last = at;
  }
  // The next sheet starts on a page of its own.
  EXPECT_NE(pdf_text(path, pages).find("Sheet: After"), std::string::npos);
  EXPECT_EQ(pdf_text(path, pages - 1).find("Sheet: After"), std::string::npos);
}

// 150 columns do not fit side by side on a page: they are set in bands of
// columns, and every cell's text is on a page, drawn inside its cell, for a
// short sheet and a long one alike.
TEST_F(PdfWriterTest, AWideSheetKeepsEveryCellTextOnThePage) {
  for (const int rows : {100, 600}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    const auto grid = testing::numbered_grid(150, rows);
    const std::string path = dir.file("wide" + std::to_string(rows) + ".pdf");
    ASSERT_TRUE(run_pdf_writer({pdf_sheet("Wide", grid)}, path, sink).is_ok());
    EXPECT_EQ(testing::texts_not_found(path, grid), std::vector<std::string>{});
    const int pages = pdf_pages(path);
    for (const int page : {1, pages / 2, pages}) {
      EXPECT_EQ(testing::words_without_ink(path, dir.file("wide"), page), std::vector<std::string>{}) << page;
    }
    // Each band of columns starts a page with the header row, led by the
    // first column; the first band is not the whole table.
    auto words_of_page = [&](int page) {
      std::set<std::string> words;
      for (const auto& word : testing::pdf_words(path, page)) words.insert(word.text);
      return words;
    };
    EXPECT_EQ(words_of_page(1).count("h149"), 0u);
    int bands = 0;
    for (int page = 1; page <= pages; ++page) {
      const auto words = words_of_page(page);
      if (words.count("h0")) {
        ++bands;
        EXPECT_EQ(words.count("r1c0"), 1u) << page;
      }
    }
    EXPECT_GT(bands, 1);
  }
}

TEST_F(PdfWriterTest, ASheetWiderThanAPdfTableIsRefused) {
  const std::string path = dir.file("too-wide.pdf");
  const std::vector<std::string> row(kPdfMostColumns + 1, "x");
  const Status status = run_pdf_writer({pdf_sheet("Far", {{"a"}}), pdf_sheet("Wide", {row})}, path, sink);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), "Sheet \"Wide\" has 1078 columns, more than the 1077 a PDF table can hold");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(run_pdf_writer({pdf_sheet("Widest", {std::vector<std::string>(kPdfMostColumns, "x")})}, path, sink).is_ok());
}

TEST_F(PdfWriterTest, ACellTallerThanAPageContinuesOverPages) {
  std::string words;
  for (int i = 0; i < 3000; ++i) words += "word" + std::to_string(i) + " ";
  const std::string path = dir.file("tall.pdf");
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("Tall", {{"a", "b"}, {words, "end"}})}, path, sink).is_ok());
  EXPECT_GT(pdf_pages(path), 1);
  const std::string text = pdf_text(path);
  EXPECT_LT(position_of(text, "word0 "), position_of(text, "word2999"));
}

TEST_F(PdfWriterTest, SheetsWithoutRowsLeaveNoPageBehind) {
  const std::string path = dir.file("skipped.pdf");
  ExportOptions no_header;
  no_header.includeHeader = false;
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("Empty", {}), pdf_sheet("Kept", {{"header"}, {"only"}}), pdf_sheet("Blank", {{" ", ""}})},
                             path, sink, {}, no_header)
                  .is_ok());
  EXPECT_EQ(pdf_pages(path), 1);
  const std::string text = pdf_text(path);
  position_of(text, "Sheet: Kept");
  EXPECT_EQ(text.find("Empty"), std::string::npos);
  EXPECT_EQ(text.find("Blank"), std::string::npos);

  const std::string nothing = dir.file("nothing.pdf");
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("Empty", {})}, nothing, sink).is_ok());
  EXPECT_EQ(pdf_pages(nothing), 1);
}

TEST_F(PdfWriterTest, RaggedRowsAndOddTextsKeepEveryCell) {
  const std::string path = dir.file("ragged.pdf");
  ExportOptions no_header;
  no_header.includeHeader = false;
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("Ragged", {{"head"},
                                                   {"one"},
                                                   {"two", "extra", "more"},
                                                   {std::string("bad\xff\xfe") + "utf", "tab\there", "a\r\nb"},
                                                   {std::string(30, 'x')}})},
                             path, sink, {}, no_header)
                  .is_ok());
  const std::string text = pdf_text(path);
  EXPECT_EQ(text.find("head"), std::string::npos);
  for (const char* piece : {"one", "two", "extra", "more", "utf", "tab here", "xxxxxxxx"}) position_of(text, piece);
}

// Finds the first word with this text.
PdfWord word_of(const std::vector<PdfWord>& words, const std::string& text) {
  for (const auto& word : words) {
    if (word.text == text) return word;
  }
  ADD_FAILURE() << "no word " << text;
  return {};
}

TEST_F(PdfWriterTest, ColumnWidthsFollowTheLongestTexts) {
  // Weights 4, 40 and 1 (an all-empty column): the second column starts
  // 4/45 of the way across, the third 44/45.
  const std::string path = dir.file("widths.pdf");
  ASSERT_TRUE(
      run_pdf_writer({pdf_sheet("W", {{"aaaa", std::string(40, 'b'), ""}, {"c", "d", ""}, {"e", "f", ""}})}, path, sink)
          .is_ok());
  const auto words = testing::pdf_words(path);
  const double margin = 10 / 25.4 * 72, padding = 2 / 25.4 * 72, width = 190 / 25.4 * 72;
  EXPECT_NEAR(word_of(words, "aaaa").x_min, margin + padding, 1.0);
  EXPECT_NEAR(word_of(words, "d").x_min, margin + width * 4 / 45 + padding, 1.0);
  EXPECT_NEAR(word_of(words, std::string(40, 'b')).x_min, margin + width * 4 / 45 + padding, 1.0);
}

TEST_F(PdfWriterTest, TheLastSheetWithRowsSetsTheSizeOfTheWholeDocument) {
  const std::vector<std::string> narrow{"n0", "n1", "n2"};
  const std::vector<std::string> wide(25, "w");
  const std::string alone = dir.file("alone.pdf"), both = dir.file("both.pdf");
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("Narrow", {narrow})}, alone, sink).is_ok());
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("Narrow", {narrow}), pdf_sheet("Wide", {wide})}, both, sink).is_ok());
  const PdfWord at_ten = word_of(testing::pdf_words(alone), "n0");
  const PdfWord at_four = word_of(testing::pdf_words(both), "n0");
  EXPECT_NEAR((at_four.y_max - at_four.y_min) / (at_ten.y_max - at_ten.y_min), 0.4, 0.02);
}

// A table that fits keeps the widths in proportion to its weights; one
// column too narrow for its text is widened at the others' expense; a table
// whose columns cannot all stand side by side is split into bands, each as
// wide as the text area, every later band led by the first column, every
// other column in exactly one band, none narrower than its text needs.
TEST(PdfColumnBands, EveryColumnGetsRoomForItsText) {
  const double text_width = 190 / 25.4 * 72;
  auto total = [](const PdfColumnBand& band) {
    double sum = 0;
    for (double width : band.widths) sum += width;
    return sum;
  };
  {
    const PdfColumnMeasure measure{10, 2 / 25.4 * 72, text_width};
    const auto bands = plan_pdf_column_bands({4, 40, 0}, measure);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_NEAR(bands[0].widths[0], text_width * 4 / 45, 1e-9);
    EXPECT_NEAR(bands[0].widths[1], text_width * 40 / 45, 1e-9);
    EXPECT_NEAR(bands[0].widths[2], text_width * 1 / 45, 1e-9);

    const auto widened = plan_pdf_column_bands({5000, 3, 6}, measure);
    ASSERT_EQ(widened.size(), 1u);
    EXPECT_NEAR(widened[0].widths[1], pdf_least_column_width(3, measure), 1e-9);
    EXPECT_NEAR(widened[0].widths[2], pdf_least_column_width(6, measure), 1e-9);
    EXPECT_NEAR(total(widened[0]), text_width, 1e-6);
  }
  const struct {
    std::size_t columns;
    double weight, font_size, padding;
  } wide[] = {{150, 6, 4, 2 / 25.4 * 72}, {150, 6, 4, 0}, {1077, 11, 4, 2 / 25.4 * 72}, {40, 300, 4, 0}, {30, 20, 6, 0}};
  for (const auto& c : wide) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns of " + std::to_string(c.weight) + " bytes");
    const PdfColumnMeasure measure{c.font_size, c.padding, text_width};
    std::vector<double> weights(c.columns, c.weight);
    weights[7] = 0;
    const auto bands = plan_pdf_column_bands(weights, measure);
    ASSERT_GT(bands.size(), 1u);
    std::vector<std::size_t> seen;
    for (std::size_t b = 0; b < bands.size(); ++b) {
      const PdfColumnBand& band = bands[b];
      ASSERT_EQ(band.columns.size(), band.widths.size());
      ASSERT_GE(band.columns.size(), b == 0 ? 1u : 2u);
      EXPECT_NEAR(total(band), text_width, 1e-6);
      if (b > 0) EXPECT_EQ(band.columns[0], 0u);
      for (std::size_t i = 0; i < band.columns.size(); ++i) {
        EXPECT_GE(band.widths[i] + 1e-9, pdf_least_column_width(weights[band.columns[i]], measure));
        if (b == 0 || i > 0) seen.push_back(band.columns[i]);
      }
    }
    ASSERT_EQ(seen.size(), c.columns);
    for (std::size_t j = 0; j < c.columns; ++j) EXPECT_EQ(seen[j], j);
  }
}

TEST(PdfBaseFontSize, FollowsTheWidestRow) {
  const std::pair<std::size_t, double> cases[] = {{0, 10}, {5, 10}, {8, 10}, {9, 8},  {12, 8},
                                                  {13, 6}, {20, 6}, {21, 4}, {25, 4}};
  for (const auto& [cells, size] : cases) EXPECT_EQ(pdf_base_font_size(cells), size) << cells;
}

TEST_F(PdfWriterTest, StylesColourTheTextAndItsFillGoesWithIt) {
  MultiSheetData sheet = pdf_sheet("Styled", {{"Plain", "Red bold italic centred", "Fill only", "White on dark"}});
  sheet.cellStyles = std::vector<std::vector<nlohmann::json>>{
      {nullptr,
       {{"fontWeight", "bold"}, {"fontStyle", "italic"}, {"color", "#ff0000"}, {"textAlign", "center"}},
       {{"backgroundColor", "#00ff00"}, {"textAlign", "right"}},
       {{"backgroundColor", "#203040"}, {"color", "#ffffff"}}}};
  const std::string path = dir.file("styled.pdf");
  ASSERT_TRUE(run_pdf_writer({sheet}, path, sink).is_ok());
  const std::string prefix = dir.file("styled");
  EXPECT_GT(count_pixels(path, prefix, [](int r, int g, int b) { return r > g + 100 && r > b + 100; }), 20);
  // A fill without a text colour of its own stays out, as before.
  EXPECT_EQ(count_pixels(path, prefix, [](int r, int g, int b) { return g > r + 100 && g > b + 100; }), 0);

  // The dark fill is painted, and the white text shows on it.
  const PagePixels page = render_first_page(path, prefix, 150);
  ASSERT_FALSE(page.rgb.empty());
  auto is_fill = [](const unsigned char* p) { return p[0] == 0x20 && p[1] == 0x30 && p[2] == 0x40; };
  int left = page.width, right = -1, top = page.height, bottom = -1, fill = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      if (!is_fill(page.at(x, y))) continue;
      ++fill;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  ASSERT_GT(fill, 500);
  int light_inside = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const unsigned char* p = page.at(x, y);
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++light_inside;
    }
  }
  EXPECT_GT(light_inside, 30);
  const std::string fonts = command_output("pdffonts '" + path + "'");
  EXPECT_NE(fonts.find("Roboto-BoldItalic"), std::string::npos);
}

// Characters Roboto lacks are drawn in the fallback typefaces beside it:
// pdftotext gets every text back, each typeface used is embedded as a
// subset, and the rendered page has ink where each such word stands (a
// missing glyph would still be extracted, but blank). A document without
// such characters embeds none of them.
TEST_F(PdfWriterTest, CharactersRobotoLacksAreDrawnInTheFallbackTypefaces) {
  std::string long_text;
  for (int i = 0; i < 12; ++i) long_text += "東京都渋谷区の長い住所です";
  const std::string path = dir.file("cjk.pdf");
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("売上 Sales", {{"Name", "City", "Note"},
                                                      {"Ann", "Tokyo 東京", "ひらがな カタカナ"},
                                                      {"Bob", "서울 Seoul", "★ ✓ ① ←"}}),
                              pdf_sheet("Long", {{long_text}})},
                             path, sink)
                  .is_ok());
  const std::string text = pdf_text(path);
  // (pdftotext may join the symbols, set in another typeface than the spaces between them.)
  for (const char* piece : {"売上 Sales", "Tokyo 東京", "ひらがな カタカナ", "서울 Seoul", "★", "✓", "①", "←"}) {
    position_of(text, piece);
  }
  // The long text wraps within its column, between characters.
  const std::string second_page = pdf_text(path, 2);
  std::string joined;
  for (char c : second_page) {
    if (c != '\n' && c != ' ') joined += c;
  }
  position_of(joined, long_text);
  EXPECT_GT(std::count(second_page.begin(), second_page.end(), '\n'), 3);

  const std::string fonts = command_output("pdffonts '" + path + "'");
  for (const char* face : {"Roboto-Regular", "DroidSansFallback", "DejaVuSans", "NanumGothic"}) {
    const auto at = fonts.find(std::string("+") + face);
    ASSERT_NE(at, std::string::npos) << face << " embedded as a subset:\n" << fonts;
    const std::string line = fonts.substr(at, fonts.find('\n', at) - at);
    EXPECT_NE(line.find(" yes yes "), std::string::npos) << line;
  }
  // Subsets of the typefaces (several MB whole).
  EXPECT_LT(std::filesystem::file_size(path), 200'000u);

  const int dpi = 100;
  const PagePixels page = render_first_page(path, dir.file("cjk"), dpi);
  ASSERT_FALSE(page.rgb.empty());
  const auto words = testing::pdf_words(path);
  for (const char* word : {"売上", "東京", "ひらがな", "서울", "★", "✓", "①", "←"}) {
    const auto found = std::find_if(words.begin(), words.end(),
                                    [&](const PdfWord& w) { return w.text.find(word) != std::string::npos; });
    ASSERT_NE(found, words.end()) << word;
    EXPECT_GT(ink_in(page, *found, dpi), 5) << word << " is drawn";
  }

  const std::string latin = dir.file("latin.pdf");
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("Staff", {{"Björn", "Борис", "Αθήνα"}})}, latin, sink).is_ok());
  const std::string latin_fonts = command_output("pdffonts '" + latin + "'");
  for (const char* face : {"DroidSansFallback", "DejaVuSans", "Nanum", "NotoSans"}) {
    EXPECT_EQ(latin_fonts.find(face), std::string::npos) << latin_fonts;
  }
}

// Every Korean syllable, and Thai and Devanagari words, come out with ink
// where pdftotext finds them (a typeface may list a character whose outline
// is empty: the text is still extracted, but the page shows blank space).
TEST_F(PdfWriterTest, EveryKoreanSyllableAndThaiAndDevanagariAreDrawn) {
  std::vector<std::string> expected;
  std::vector<std::vector<std::string>> rows{{"Text"}};
  for (char32_t syllable = 0xAC00; syllable <= 0xD7A3; ++syllable) {
    if ((syllable - 0xAC00) % 120 == 0) rows.emplace_back(1);
    std::string word;
    append_utf8(word, syllable);
    // (two spaces between, so that pdftotext takes each for a word of its own)
    if (!rows.back()[0].empty()) rows.back()[0] += "  ";
    rows.back()[0] += word;
    expected.push_back(word);
  }
  const std::vector<std::string> scripts{"ภาษาไทย", "สวัสดีครับ", "กรุงเทพมหานคร", "हिन्दी", "नमस्ते", "देवनागरी"};
  for (const auto& word : scripts) {
    rows.push_back({word});
    expected.push_back(word);
  }
  const std::string path = dir.file("scripts.pdf");
  ASSERT_TRUE(run_pdf_writer({pdf_sheet("Scripts", rows)}, path, sink).is_ok());
  std::sort(expected.begin(), expected.end());

  const int dpi = 100;
  std::vector<std::string> found;
  for (int page_number = 1; page_number <= pdf_pages(path); ++page_number) {
    const PagePixels page = render_page(path, dir.file("scripts"), page_number, dpi);
    ASSERT_FALSE(page.rgb.empty());
    for (const PdfWord& word : testing::pdf_words(path, page_number)) {
      if (word.text == "Text" || word.text == "Sheet:" || word.text == "Scripts") continue;
      EXPECT_GT(ink_in(page, word, dpi), 4) << word.text << " on page " << page_number << " is drawn";
      found.push_back(word.text);
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> missing, extra;
  std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(), std::back_inserter(missing));
  std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  EXPECT_EQ(missing, std::vector<std::string>{});
  EXPECT_EQ(extra, std::vector<std::string>{});
  const std::string fonts = command_output("pdffonts '" + path + "'");
  for (const char* face : {"+NanumGothic", "+NotoSansThai", "+NotoSansDevanagari"}) {
    EXPECT_NE(fonts.find(face), std::string::npos) << face << " embedded as a subset:\n" << fonts;
  }
}

// The fallback typefaces are unpacked only when a character needs one, in
// their order; a packed stream that is damaged gives a typeface that draws
// nothing, and the family's own face stands in.
TEST(PdfFonts, FallbacksAreUnpackedWhenACharacterNeedsThem) {
  auto family = load_roboto_family();
  ASSERT_TRUE(family.is_ok()) << family.message();
  const PdfFontFamily& fonts = family.value();
  cairo_font_face_t* roboto = fonts.face(PdfFace::Regular);
  for (char32_t latin : {U'a', U'é', U'Ж', U'Ω'}) EXPECT_EQ(fonts.face_for(PdfFace::Regular, latin), roboto);
  EXPECT_EQ(fonts.fallbacks_loaded(), 0u);
  EXPECT_NE(fonts.face_for(PdfFace::Regular, U'東'), roboto);
  EXPECT_EQ(fonts.fallbacks_loaded(), 1u);
  cairo_font_face_t* hangul = fonts.face_for(PdfFace::Regular, U'펲');
  EXPECT_EQ(fonts.fallbacks_loaded(), 3u);
  EXPECT_NE(hangul, roboto);
  EXPECT_EQ(fonts.face_for(PdfFace::Bold, U'귉'), hangul);

  static const unsigned char junk[] = {0x1b, 0x2, 0x3, 0x4};
  const PdfFontBytes damaged[1] = {{junk, sizeof junk}};
  const PdfFontBytes faces[4] = {kRoboto_regular, kRoboto_bold, kRoboto_italic, kRoboto_bold_italic};
  auto without = load_pdf_font_family(faces, damaged, 1);
  ASSERT_TRUE(without.is_ok()) << without.message();
  EXPECT_EQ(without.value().face_for(PdfFace::Regular, U'펲'), without.value().face(PdfFace::Regular));
  EXPECT_EQ(without.value().fallbacks_loaded(), 0u);
}

TEST(PdfFonts, AFaceThatCannotBeLoadedFailsWithItsName) {
  static const unsigned char junk[] = {1, 2, 3, 4};
  const PdfFontBytes faces[4] = {kRoboto_regular, {junk, sizeof junk}, kRoboto_italic, kRoboto_bold_italic};
  auto family = load_pdf_font_family(faces);
  ASSERT_FALSE(family.is_ok());
  EXPECT_EQ(family.message().rfind("Failed to load font Bold: ", 0), 0u) << family.message();
}

// The batch layout's switches: no padding puts a cell's text on its frame
// line, and a break after every section leaves each heading on a page of its
// own and an empty page at the end.
TEST(PdfRender, NoPaddingAndAPageBreakAfterEverySection) {
  testing::ScratchDir dir;
  auto fonts = load_roboto_family();
  ASSERT_TRUE(fonts.is_ok()) << fonts.message();
  PdfTableDocument document;
  document.cell_padding_mm = 0;
  document.page_break_after_each_section = true;
  document.sections.push_back({"Sheet: A", {{1.0}, {{{"alpha", {}}}}}});
  document.sections.push_back({"Sheet: B", {{1.0}, {{{"beta", {}}}}}});
  std::string bytes;
  ASSERT_TRUE(render_pdf_table_document(document, fonts.value(), [&](std::string_view piece) {
    bytes.append(piece);
    return Status::ok();
  }));
  const std::string path = dir.file("switches.pdf");
  testing::write_file(path, bytes);
  EXPECT_EQ(testing::pdf_pages(path), 3);
  EXPECT_NE(testing::pdf_text(path, 1).find("alpha"), std::string::npos);
  EXPECT_NE(testing::pdf_text(path, 2).find("beta"), std::string::npos);
  EXPECT_EQ(testing::pdf_text(path, 3).find_first_not_of(" \n\f"), std::string::npos);
  // The margin is 10 mm (28.35 pt); with no padding the text starts there,
  // less than the 2 mm (5.67 pt) padding of the default layout.
  const PdfWord alpha = word_of(testing::pdf_words(path, 1), "alpha");
  EXPECT_NEAR(alpha.x_min, 28.35, 1.5);
}

TEST(PdfRender, AFailedWriteIsASaveFailure) {
  auto fonts = load_roboto_family();
  ASSERT_TRUE(fonts.is_ok()) << fonts.message();
  PdfTableDocument document;
  document.sections.push_back({"Sheet: S", {{1.0}, {{{"cell", {}}}}}});
  Status status = render_pdf_table_document(document, fonts.value(), [](std::string_view) {
    return Status::failure("No space left on device (os error 28)");
  });
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), "Failed to save PDF: No space left on device (os error 28)");
}

}  // namespace
}  // namespace qv
