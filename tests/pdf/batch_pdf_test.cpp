// The batch PDF document, checked with poppler's readers: A4 pages and the
// title, embedded Roboto, one heading and table per sheet name across
// sources, the font size from the widest first row, and the ragged group.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "batch_support.h"
#include "pdf_run.h"
#include "script_cells.h"

namespace qv {
namespace {

using testing::batch_options;
using testing::command_output;
using testing::pdf_pages;
using testing::pdf_text;
using testing::PdfWord;
using testing::ScratchDir;
using testing::write_file;

std::size_t position_of(const std::string& text, const std::string& piece) {
  const auto at = text.find(piece);
  EXPECT_NE(at, std::string::npos) << "missing: " << piece << "\nin:\n" << text;
  return at;
}

bool blank(const std::string& text) { return text.find_first_not_of(" \n\f") == std::string::npos; }

PdfWord word_of(const std::vector<PdfWord>& words, const std::string& text) {
  for (const auto& word : words) {
    if (word.text == text) return word;
  }
  ADD_FAILURE() << "no word " << text;
  return {};
}

constexpr double kMargin = 10 / 25.4 * 72;

// The rows as CSV (texts without commas, quotes or line breaks).
std::string csv_of(const std::vector<std::vector<std::string>>& rows) {
  std::string csv;
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) csv += (c ? "," : "") + row[c];
    csv += "\n";
  }
  return csv;
}

TEST(BatchPdf, OneSourceIsATablePageThenAnEmptyPage) {
  ScratchDir dir;
  write_file(dir.file("a.csv"), "Name,Code,Price\nZoë,007,1.50\nÅsa,8,2\n");
  const std::string path = dir.file("out.pdf");
  const auto outcome = testing::run_batch({dir.file("a.csv")}, path, "pdf", batch_options());
  ASSERT_TRUE(outcome.status) << outcome.status.message();

  const std::string info = command_output("pdfinfo '" + path + "'");
  EXPECT_NE(info.find("Exported Data"), std::string::npos) << info;
  EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;
  EXPECT_EQ(pdf_pages(path), 2);
  EXPECT_TRUE(blank(pdf_text(path, 2)));

  // Texts of text sources as they stand: 007 and 1.50 are not numbers here.
  // Laid out as on the page: the heading, an empty line, a line per row.
  std::istringstream layout(command_output("pdftotext -layout -enc UTF-8 -f 1 -l 1 '" + path + "' -"));
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(layout, line);) {
    std::istringstream words(line);
    lines.emplace_back();
    for (std::string word; words >> word;) lines.back().push_back(word);
  }
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"Sheet:", "Data"}));
  EXPECT_TRUE(lines[1].empty());
  EXPECT_EQ(lines[2], (std::vector<std::string>{"Name", "Code", "Price"}));
  EXPECT_EQ(lines[3], (std::vector<std::string>{"Zoë", "007", "1.50"}));
  EXPECT_EQ(lines[4], (std::vector<std::string>{"Åsa", "8", "2"}));

  // No padding: the first column's text starts on the frame at the margin.
  const auto words = testing::pdf_words(path);
  EXPECT_NEAR(word_of(words, "Name").x_min, kMargin, 1.0);

  std::istringstream fonts(command_output("pdffonts '" + path + "'"));
  std::string line;
  int embedded = 0;
  while (std::getline(fonts, line)) {
    if (line.find("Roboto-Regular") != std::string::npos && line.find(" yes ") != std::string::npos) ++embedded;
  }
  EXPECT_EQ(embedded, 1);
}

// A source with a cell per script: every cell drawn and extracted as written.
TEST(BatchPdf, EveryScriptIsDrawnAndExtractedAsWritten) {
  ScratchDir dir;
  std::string csv;
  for (const auto& cell : testing::script_cells()) csv += cell + "\n";
  write_file(dir.file("scripts.csv"), csv);
  const std::string path = dir.file("scripts.pdf");
  const auto outcome = testing::run_batch({dir.file("scripts.csv")}, path, "pdf", batch_options());
  ASSERT_TRUE(outcome.status) << outcome.status.message();
  testing::expect_cells_drawn_as_written(path, dir.file("scripts"), testing::script_cells());
}

// Cells without padding: marks far above and below their letters stay
// inside their cells at every font size, and the rare characters are kept.
TEST(BatchPdf, MarksAndRareCharactersAreKeptAndStayInsideTheirCells) {
  ScratchDir dir;
  std::vector<std::string> cells;
  for (const testing::MarkCase& c : testing::mark_cases()) cells.push_back(c.cell);
  for (const std::size_t columns : {1, 9, 13, 21}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    const std::string source = dir.file("marks" + std::to_string(columns) + ".csv");
    write_file(source, csv_of(testing::mark_rows(columns)));
    const std::string path = dir.file("marks" + std::to_string(columns) + ".pdf");
    const auto outcome = testing::run_batch({source}, path, "pdf", batch_options());
    ASSERT_TRUE(outcome.status) << outcome.status.message();
    if (columns == 1) testing::expect_mark_cases_read_back(path, dir.file("marks"));
    testing::expect_ink_inside_cells(path, dir.file("marks"), cells);
  }
}

TEST(BatchPdf, RowsAreGroupedBySheetNameAcrossSources) {
  ScratchDir dir;
  testing::write_workbook(dir.file("one.xlsx"), {{"A", {{"a1"}, {"a2"}}}, {"Bücher", {{"b1"}, {"#n:1"}}}});
  testing::write_workbook(dir.file("two.xlsx"), {{"Bücher", {{"b3"}, {"#true"}}}, {"C", {{"c1"}}}});
  const std::string path = dir.file("out.pdf");
  const auto outcome =
      testing::run_batch({dir.file("one.xlsx"), dir.file("two.xlsx")}, path, "pdf", batch_options());
  ASSERT_TRUE(outcome.status) << outcome.status.message();
  ASSERT_EQ(pdf_pages(path), 4);
  const std::string first = pdf_text(path, 1), second = pdf_text(path, 2), third = pdf_text(path, 3);
  EXPECT_LT(position_of(first, "Sheet: A"), position_of(first, "a2"));
  // The second workbook's first row is its header row and is dropped; its
  // later rows join the first workbook's sheet of the same name.
  EXPECT_LT(position_of(second, "Sheet: Bücher"), position_of(second, "b1"));
  EXPECT_LT(position_of(second, "b1"), position_of(second, "\n1\n"));
  EXPECT_LT(position_of(second, "\n1\n"), position_of(second, "true"));
  EXPECT_EQ(second.find("b3"), std::string::npos);
  // Sheet C's only row is the second workbook's second sheet's first row,
  // an ordinary row.
  position_of(third, "Sheet: C");
  position_of(third, "c1");
  EXPECT_TRUE(blank(pdf_text(path, 4)));
}

TEST(BatchPdf, TheWidestFirstRowSetsTheFontSizeOfTheWholeDocument) {
  ScratchDir dir;
  testing::write_workbook(dir.file("narrow.xlsx"), {{"N", {{"n0", "n1"}}}});
  std::vector<std::string> wide;
  for (int i = 0; i < 21; ++i) wide.push_back("w" + std::to_string(i));
  testing::write_workbook(dir.file("both.xlsx"), {{"N", {{"n0", "n1"}}}, {"W", {wide}}});
  const std::string alone = dir.file("alone.pdf"), both = dir.file("both.pdf");
  ASSERT_TRUE(testing::run_batch({dir.file("narrow.xlsx")}, alone, "pdf", batch_options()).status);
  ASSERT_TRUE(testing::run_batch({dir.file("both.xlsx")}, both, "pdf", batch_options()).status);
  const PdfWord at_ten = word_of(testing::pdf_words(alone), "n0");
  const PdfWord at_four = word_of(testing::pdf_words(both), "n0");
  EXPECT_NEAR((at_four.y_max - at_four.y_min) / (at_ten.y_max - at_ten.y_min), 0.4, 0.02);
}

// A source of 150 columns is set in bands of columns: every cell's text is
// on a page and drawn inside its cell, however many rows it has; a table
// wider than a PDF table may be is refused, naming its sheet.
TEST(BatchPdf, AWideSourceKeepsEveryCellTextOnThePage) {
  ScratchDir dir;
  for (const int rows : {100, 600}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    const auto grid = testing::numbered_grid(150, rows);
    const std::string source = dir.file("wide" + std::to_string(rows) + ".csv");
    write_file(source, csv_of(grid));
    const std::string path = dir.file("wide" + std::to_string(rows) + ".pdf");
    const auto outcome = testing::run_batch({source}, path, "pdf", batch_options());
    ASSERT_TRUE(outcome.status) << outcome.status.message();
    EXPECT_EQ(testing::texts_not_found(path, grid), std::vector<std::string>{});
    const int pages = pdf_pages(path);
    for (const int page : {1, pages / 2, pages - 1}) {
      EXPECT_EQ(testing::words_without_ink(path, dir.file("wide"), page), std::vector<std::string>{}) << page;
    }
    EXPECT_TRUE(blank(pdf_text(path, pages)));
  }

  std::string too_wide;
  for (int c = 0; c < 1078; ++c) too_wide += c ? ",x" : "x";
  write_file(dir.file("far.csv"), too_wide + "\n");
  const auto refused = testing::run_batch({dir.file("far.csv")}, dir.file("far.pdf"), "pdf", batch_options());
  ASSERT_FALSE(refused.status);
  EXPECT_EQ(refused.status.message(), "Sheet \"Data\" has 1078 columns, more than the 1077 a PDF table can hold");
  EXPECT_EQ(refused.output, "");
}

TEST(BatchPdf, NoRowsGiveOneEmptyPage) {
  ScratchDir dir;
  write_file(dir.file("empty.csv"), "");
  const std::string path = dir.file("out.pdf");
  const auto outcome = testing::run_batch({dir.file("empty.csv")}, path, "pdf", batch_options());
  ASSERT_TRUE(outcome.status) << outcome.status.message();
  EXPECT_EQ(pdf_pages(path), 1);
  EXPECT_TRUE(blank(pdf_text(path)));
  EXPECT_NE(command_output("pdfinfo '" + path + "'").find("Exported Data"), std::string::npos);
}

TEST(BatchPdf, AGroupOfRowsOfDifferentWidthsFailsAndLeavesTheDestination) {
  ScratchDir dir;
  write_file(dir.file("three.csv"), "a,b,c\n1,2,3\n");
  write_file(dir.file("four.csv"), "a,b,c,d\n1,2,3,4\n");
  const std::string path = dir.file("out.pdf");
  write_file(path, "earlier");
  const auto outcome =
      testing::run_batch({dir.file("three.csv"), dir.file("four.csv")}, path, "pdf", batch_options());
  ASSERT_FALSE(outcome.status);
  EXPECT_EQ(outcome.status.message(), "Invalid table row: Expected 3 elements in table row, received 4");
  EXPECT_EQ(outcome.output, "earlier");
}

}  // namespace
}  // namespace qv
