// Addresses moved as a spreadsheet moves them when rows or columns are
// inserted or deleted: cells, ranges, whole rows and columns, qualified and
// quoted sheet names, and what a formula's text holds besides references.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "xlsx/xlsx_limits.h"
#include "xlsx/rewrite/xlsx_reference_moves.h"

namespace qv::xlsx {
namespace {

// Rows 1..6 held by the page: row 3 deleted, a row inserted before row 5
// (so 4 goes to 3, 5 to 5, 6 to 6); rows past 6 stay where they were.
AxisMoves deleted_3_inserted_before_5() { return AxisMoves(1, 6, {{1, 1}, {2, 2}, {4, 3}, {5, 5}, {6, 6}}, 6, kMaxRows); }
// Columns A..D held: a column inserted before B (B..D go one right).
AxisMoves inserted_before_b() { return AxisMoves(1, 4, {{1, 1}, {2, 3}, {3, 4}, {4, 5}}, 5, kMaxColumns); }

ReferenceMoves moves_of_data() {
  ReferenceMoves moves;
  moves.add("Data Sheet", SheetMoves{deleted_3_inserted_before_5(), inserted_before_b(), {}});
  return moves;
}

TEST(XlsxAxisMoves, PositionsAndIntervalsFollowInsertsAndDeletes) {
  const AxisMoves rows = deleted_3_inserted_before_5();
  EXPECT_EQ(rows.position(2), 2u);
  EXPECT_EQ(rows.position(3), std::nullopt);
  EXPECT_EQ(rows.position(4), 3u);
  EXPECT_EQ(rows.position(9), 9u);
  const struct {
    std::uint32_t first, last;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> moved;
  } cases[] = {
      {1, 6, std::make_pair(1u, 6u)},  // a deleted and an inserted row inside
      {3, 3, std::nullopt},            // only deleted rows
      {3, 4, std::make_pair(3u, 3u)},  // shrinks over the deleted row
      {2, 3, std::make_pair(2u, 2u)},
      {4, 5, std::make_pair(3u, 5u)},  // grows over the inserted row
      {5, 9, std::make_pair(5u, 9u)},  // an insert at the range's first row moves it whole
      {7, 8, std::make_pair(7u, 8u)},
  };
  for (const auto& c : cases) EXPECT_EQ(rows.interval(c.first, c.last), c.moved) << c.first << ":" << c.last;
  // A range's end pushed past the sheet's last row stops there; a cell is lost.
  const AxisMoves inserted(1, 2, {{1, 1}, {2, 3}}, 3, kMaxRows);
  EXPECT_EQ(inserted.interval(1, kMaxRows), std::make_pair(1u, static_cast<std::uint32_t>(kMaxRows)));
  EXPECT_EQ(inserted.position(static_cast<std::uint32_t>(kMaxRows)), std::nullopt);
  EXPECT_FALSE(AxisMoves(1, 3, {{1, 1}, {2, 2}, {3, 3}}, 3, kMaxRows).moves());
}

TEST(XlsxReferenceMoves, FormulaReferencesMoveWithTheirSheet) {
  const ReferenceMoves moves = moves_of_data();
  const struct {
    const char* formula;
    const char* home;
    const char* moved;
  } cases[] = {
      {"A4+B4*2", "Data Sheet", "A3+C3*2"},
      {"$A$4+A$5+$B4", "Data Sheet", "$A$3+A$5+$C3"},  // absolute or not, a reference follows its cell
      {"SUM(A1:B6)", "Data Sheet", "SUM(A1:C6)"},
      {"SUM(B:C)+SUM(4:4)+SUM($2:$3)", "Data Sheet", "SUM(C:D)+SUM(3:3)+SUM($2:$2)"},
      {"A3*2", "Data Sheet", "#REF!*2"},
      {"SUM(A3:D3)", "Data Sheet", "SUM(#REF!)"},
      {"'Data Sheet'!B4&\"B4\"", "Other", "'Data Sheet'!C3&\"B4\""},  // texts stay
      {"'data sheet'!A1:B4", "", "'data sheet'!A1:C3"},                 // names match in any case
      {"'Data Sheet'!A4:'Data Sheet'!B4", "", "'Data Sheet'!A3:'Data Sheet'!C3"},
      {"B4+Other!B4", "Data Sheet", "C3+Other!B4"},
      {"'Data Sheet'!A3+1", "Other", "#REF!+1"},
      {"B4", "Other", "B4"},
      {"[1]'Data Sheet'!B4+'[1]Data Sheet'!B4", "Data Sheet", "[1]'Data Sheet'!B4+'[1]Data Sheet'!B4"},
      {"SUM(First:'Data Sheet'!B4)", "", "SUM(First:'Data Sheet'!B4)"},  // across sheets: left alone
      {"T1[Sales]+Sales_B4+LOG10(B4)+TRUE", "Data Sheet", "T1[Sales]+Sales_B4+LOG10(C3)+TRUE"},
      {"Table1[[#This Row],[B4]]", "Data Sheet", "Table1[[#This Row],[B4]]"},
  };
  for (const auto& c : cases) EXPECT_EQ(moves.formula(c.formula, c.home), c.moved) << c.formula;
}

TEST(XlsxReferenceMoves, RangeListsAndCellsLoseWhatWasDeleted) {
  const ReferenceMoves moves = moves_of_data();
  EXPECT_EQ(moves.range_list("A1:B2 A3 C4:D6", "Data Sheet"), "A1:C2 D3:E6");
  EXPECT_EQ(moves.range_list("B3:C3", "Data Sheet"), "");
  EXPECT_EQ(moves.range("A3:A4", "Data Sheet"), "A3");
  EXPECT_EQ(moves.range("A1:B2", "Other"), "A1:B2");
  EXPECT_EQ(moves.cell({4, 2}, "Data Sheet")->row, 3u);
  EXPECT_EQ(moves.cell({4, 2}, "Data Sheet")->column, 3u);
  EXPECT_FALSE(moves.cell({3, 1}, "Data Sheet"));
  // After a sort a cell's note goes where its row's cells went.
  ReferenceMoves sorted;
  sorted.add("S", SheetMoves{AxisMoves(), AxisMoves(), {{2, 4}, {3, 2}, {4, 3}}});
  EXPECT_EQ(sorted.cell({2, 1}, "S")->row, 4u);
  EXPECT_EQ(sorted.formula("SUM(A2:A4)", "S"), "SUM(A2:A4)");
}

}  // namespace
}  // namespace qv::xlsx
