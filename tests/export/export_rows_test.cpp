// Row selection, colour texts, the page's number texts and progress payloads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "export/export_progress.h"
#include "export/export_row_source.h"
#include "export/export_rows.h"
#include "export/hex_color.h"
#include "export/page_cell_text.h"

namespace qv {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// One row of the selection table: the input rows, the chosen column indices (an empty list keeps
// every cell, as the cases show), the options, and the expected output as cells plus, for each
// kept row, its index in the input.
struct SelectionCase {
  const char* what;
  Rows rows;
  std::vector<std::uint64_t> columns;
  ExportOptions options;
  Rows expected_cells;
  std::vector<std::uint64_t> expected_sources;
};

// Sets only the three flags that the selection rules read; every other ExportOptions field keeps
// its default value.
ExportOptions with(bool include_header, bool skip_empty, bool skip_duplicates) {
  ExportOptions options;
  options.includeHeader = include_header;
  options.skipEmptyRows = skip_empty;
  options.skipDuplicates = skip_duplicates;
  return options;
}

TEST(FilterExportRows, TableOfCases) {
  const Rows abc = {{"h1", "h2", "h3"}, {"a", "b", "c"}};
  // Rules that the cases pin down: indices past a row's end are skipped for that row alone, so
  // output widths can differ. Row 0 is exempt from both the blank-row rule and the duplicate rule.
  // A row counts as blank when it has no cells or every cell is whitespace, including U+00A0 and
  // U+3000. Duplicate keys come from the selected cells only and keep "ab","c" apart from
  // "a","bc". A row dropped as blank is not remembered for later duplicate tests.
  const std::vector<SelectionCase> cases = {
      {"defaults keep header and rows", abc, {}, with(true, true, false), abc, {0, 1}},
      {"header off drops row 0", abc, {}, with(false, true, false), {{"a", "b", "c"}}, {1}},
      {"columns in any order", abc, {2, 0}, with(true, true, false), {{"h3", "h1"}, {"c", "a"}}, {0, 1}},
      {"out-of-range index contributes nothing", abc, {5, 1}, with(true, true, false), {{"h2"}, {"b"}}, {0, 1}},
      {"repeated index", abc, {1, 1}, with(true, true, false), {{"h2", "h2"}, {"b", "b"}}, {0, 1}},
      {"rows of changing widths each keep the chosen cells they have",
       {{"h1", "h2", "h3"}, {"a"}, {"b", "c", "d"}, {"e", "f"}, {"g"}},
       {2, 0, 1},
       with(true, true, false),
       {{"h3", "h1", "h2"}, {"a"}, {"d", "b", "c"}, {"e", "f"}, {"g"}},
       {0, 1, 2, 3, 4}},
      {"blank header kept, blank rows dropped",
       {{" ", ""}, {" \t", "\u00A0\u3000"}, {"0", ""}, {}},
       {},
       with(true, true, false),
       {{" ", ""}, {"0", ""}},
       {0, 2}},
      {"empty rows kept when asked",
       {{"h"}, {""}, {}},
       {},
       with(true, false, false),
       {{"h"}, {""}, {}},
       {0, 1, 2}},
      {"row with no selected cells is empty", {{"h"}, {"x"}}, {7}, with(true, true, false), {{}}, {0}},
      {"row with no selected cells kept without the empty rule", {{"h"}, {"x"}}, {7}, with(true, false, false),
       {{}, {}}, {0, 1}},
      {"duplicates: first kept, header never compared",
       {{"x", "y"}, {"x", "y"}, {"x", "y"}, {"x", "y", ""}},
       {},
       with(true, true, true),
       {{"x", "y"}, {"x", "y"}, {"x", "y", ""}},
       {0, 1, 3}},
      {"duplicates judged on selected cells", {{"h"}, {"a", "1"}, {"a", "2"}}, {0}, with(true, true, true),
       {{"h"}, {"a"}}, {0, 1}},
      {"joined key keeps cells apart", {{"h"}, {"ab", "c"}, {"a", "bc"}}, {}, with(true, true, true),
       {{"h"}, {"ab", "c"}, {"a", "bc"}}, {0, 1, 2}},
      {"empty rows take part in the duplicate test without the empty rule",
       {{"h"}, {""}, {""}},
       {},
       with(true, false, true),
       {{"h"}, {""}},
       {0, 1}},
      {"a dropped empty row is not remembered", {{"h"}, {" "}, {" "}}, {}, with(true, true, true), {{"h"}}, {0}},
  };
  // Each result row is split into its cells and its source_row, so that both vectors compare whole
  // against the table; the case label is streamed into any failure message.
  for (const auto& c : cases) {
    const auto rows = filter_export_rows(c.rows, c.columns, c.options);
    Rows cells;
    std::vector<std::uint64_t> sources;
    for (const auto& row : rows) {
      cells.push_back(row.cells);
      sources.push_back(row.source_row);
    }
    EXPECT_EQ(cells, c.expected_cells) << c.what;
    EXPECT_EQ(sources, c.expected_sources) << c.what;
  }
}

// The second call on the same sheet still keeps two rows, so the rows already seen do not carry
// over from one call to the next.
TEST(FilterExportRows, DuplicatesAreFoundWithinOneSheetOnly) {
  const Rows sheet = {{"h"}, {"x"}, {"x"}};
  const auto options = with(true, true, true);
  EXPECT_EQ(filter_export_rows(sheet, {}, options).size(), 2u);
  EXPECT_EQ(filter_export_rows(sheet, {}, options).size(), 2u);
}

// A chosen column past a row's end gives no cell; the cells after it must
// still take the styles of their own columns.
TEST(FilterExportRows, CellsKeepTheStylesOfTheirOwnColumns) {
  MultiSheetData sheet;
  sheet.rows = {{"a", "b", "c"}};
  sheet.cellStyles = std::vector<std::vector<nlohmann::json>>{
      {{{"color", "#000001"}}, {{"color", "#000002"}}, {{"color", "#000003"}}}};
  // Column 7 is past the row's end and yields no cell. Output position 0 is therefore column 2 and
  // position 1 is column 0, so the styles must be looked up through the column list and not taken
  // by position.
  const std::vector<std::uint64_t> columns = {7, 2, 0};
  const auto rows = filter_export_rows(sheet.rows, columns, ExportOptions{});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"c", "a"}));
  const ExportRowView view{rows[0]};
  EXPECT_EQ((*export_row_cell_style(sheet, view, columns, 0))["color"], "#000003");
  EXPECT_EQ((*export_row_cell_style(sheet, view, columns, 1))["color"], "#000001");
}

TEST(ParseHexColor, TableOfCases) {
  struct Case {
    std::string text;
    std::optional<RgbColor> expected;
  };
  // The cases show which texts are accepted. Leading '#' signs are skipped, and exactly six hex
  // digits follow in either case. A pair such as "+F" parses as 15, but a minus sign or a space
  // does not parse. "ä" is two bytes in UTF-8, so "#ä1234" still has six bytes, but its first pair
  // is not hex. Three or seven digits, words and the empty text all give nullopt.
  const std::vector<Case> cases = {
      {"#1e293b", RgbColor{30, 41, 59}},
      {"##FFFFFF", RgbColor{255, 255, 255}},
      {"1E293B", RgbColor{30, 41, 59}},
      {"+F+F+F", RgbColor{15, 15, 15}},
      {"#fff", std::nullopt},
      {"#1234567", std::nullopt},
      {"transparent", std::nullopt},
      {"#-1ffff", std::nullopt},
      {"# 1ffff", std::nullopt},
      {"#gg0000", std::nullopt},
      {"#ä1234", std::nullopt},  // a pair cut through a two-byte character
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hex_color(c.text), c.expected) << c.text;
}

TEST(PageCellText, NumbersInThePagesShortestForm) {
  struct Case {
    double value;
    const char* expected;
  };
  // 1e20 is printed in full while 1e21 switches to an exponent; 1e-6 stays plain while 1.5e-7 uses
  // an exponent. -0.0 prints as "0", and the non-finite values print as words.
  const std::vector<Case> cases = {
      {3.0, "3"},         {2.5, "2.5"},         {-0.0, "0"},          {0.1, "0.1"},
      {1e21, "1e+21"},    {1e20, "100000000000000000000"},             {1.5e-7, "1.5e-7"},
      {1e-6, "0.000001"}, {123456.789, "123456.789"},                 {-45123.5, "-45123.5"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},           {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "Infinity"},         {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_number_text(c.value), c.expected) << c.expected;

  EXPECT_EQ(page_cell_text(CellValue{CellNull{}}), "");
  EXPECT_EQ(page_cell_text(CellValue{true}), "true");
  EXPECT_EQ(page_cell_text(CellValue{false}), "false");
  // -9007199254740993 lies below -2^53 and has no exact double, so the exact text shows that
  // integers are printed from the int64 itself, not through page_number_text.
  EXPECT_EQ(page_cell_text(CellValue{std::int64_t{-9007199254740993}}), "-9007199254740993");
  EXPECT_EQ(page_cell_text(CellValue{std::string("007")}), "007");
}

TEST(ExportProgressPayload, KeysInOrderAndPercentageRule) {
  // A total of 0 reports 100.0. Otherwise the percentage is current/total*100 as a double: 1/3
  // gives 33.33333333333333. A whole result such as 10/1000 still keeps ".0", and the keys always
  // come in the order current, total, percentage.
  EXPECT_EQ(serialize_export_progress(make_export_progress(0, 0)), R"({"current":0,"total":0,"percentage":100.0})");
  EXPECT_EQ(serialize_export_progress(make_export_progress(1, 3)),
            R"({"current":1,"total":3,"percentage":33.33333333333333})");
  EXPECT_EQ(serialize_export_progress(make_export_progress(10, 1000)), R"({"current":10,"total":1000,"percentage":1.0})");
  // The step results fit total/100 with a floor of 1: 0, 150 and 199 give 1, 250 gives 2, and 1000
  // gives 10.
  EXPECT_EQ(export_progress_step(0), 1u);
  EXPECT_EQ(export_progress_step(150), 1u);
  EXPECT_EQ(export_progress_step(199), 1u);
  EXPECT_EQ(export_progress_step(250), 2u);
  EXPECT_EQ(export_progress_step(1000), 10u);
}

}  // namespace
}  // namespace qv
