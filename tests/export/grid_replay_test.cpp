// The grid's operations replayed over a whole sheet: where the grid's rows
// and the rows past them end up, and operations that do not fit.
#include "export/grid_replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "export/grid_sort.h"

namespace qv {
namespace {

using Kind = SheetOperation::Kind;

SheetOperation op(Kind kind, std::uint64_t index) { return {kind, index, false, {}}; }
SheetOperation sort(std::uint64_t column, bool descending, std::vector<std::optional<std::string>> keys) {
  return {Kind::Sort, column, descending, std::move(keys)};
}

// The sheet as origins, top to bottom: "h" the header, a number a row of the
// sheet, "+" an inserted row.
std::string layout(const GridReplay& replay) {
  std::string out;
  for (std::uint64_t p = 0; p < replay.rows(); ++p) {
    const auto origin = replay.row_origin(p);
    out += !origin ? "+" : *origin == 0 ? "h" : std::to_string(*origin);
    out += ' ';
  }
  return out;
}

TEST(GridReplay, TakesEachOperationToTheWholeSheetInOrder) {
  // The grid holds the header and rows 1-2 of a sheet of 5; rows 3-4 are past
  // it. Their key cells (column 0): row 3 "b", row 4 "d".
  const auto source_text = [](std::uint64_t row, std::uint64_t column) -> std::string {
    if (column != 0) return "";
    return row == 3 ? "b" : row == 4 ? "d" : "?";
  };
  struct Case {
    const char* label;
    std::vector<SheetOperation> operations;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, "h 1 2 3 4 "},
      // Rows 1, 2 hold "c", "a": a sort merges the rows past the grid by their cells.
      {"sort", {sort(0, false, {std::nullopt, "c", "a"})}, "h 2 3 1 4 "},
      // A row inserted below the grid's last row goes right after it, before the rows past the grid.
      {"insert below the grid", {op(Kind::InsertRow, 3)}, "h 1 2 + 3 4 "},
      {"sort, then delete", {sort(0, false, {std::nullopt, "c", "a"}), op(Kind::DeleteRow, 1)}, "h 3 1 4 "},
      {"delete, then sort", {op(Kind::DeleteRow, 1), sort(0, true, {std::nullopt, "a"})}, "h 4 3 2 "},
      // Inserted with the key "b" between two sorts: equal to row 3's, it stays where it stands.
      {"insert between two sorts",
       {sort(0, false, {std::nullopt, "c", "a"}), op(Kind::InsertRow, 2),
        sort(0, false, {std::nullopt, "a", "b", "c"})},
       "h 2 3 + 1 4 "},
  };
  for (const Case& c : cases) {
    GridReplay replay(3, 5, 1);
    for (const SheetOperation& operation : c.operations) ASSERT_TRUE(replay.apply(operation, source_text)) << c.label;
    EXPECT_EQ(layout(replay), c.expected) << c.label;
  }
}

TEST(GridReplay, SortsALongSheetInTheOneStableOrder) {
  // A sheet long enough to be read and sorted in stretches on several
  // threads: few distinct keys in mixed case, so that equal keys lie in
  // every stretch, and the grid's rows among them. The order must be the
  // stable order of one sort over the whole sheet.
  constexpr std::uint64_t kRows = 300'001, kGridRows = 40;
  const auto key_text = [](std::uint64_t row) {
    return std::string(row % 3 == 0 ? "Key " : "key ") + std::to_string((row * 7919) % 13);
  };
  std::vector<std::optional<std::string>> grid_keys{std::nullopt};
  for (std::uint64_t row = 1; row < kGridRows; ++row) grid_keys.push_back(key_text(row));
  const auto source_text = [&](std::uint64_t row, std::uint64_t column) {
    return column == 1 ? key_text(row) : std::string("other");
  };
  for (const bool descending : {false, true}) {
    GridReplay replay(kGridRows, kRows, 2);
    ASSERT_TRUE(replay.apply(sort(1, descending, grid_keys), source_text));
    std::vector<std::uint64_t> expected(kRows - 1);
    std::iota(expected.begin(), expected.end(), 1);
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint64_t a, std::uint64_t b) {
      return sorts_before(grid_sort_key(key_text(a)), grid_sort_key(key_text(b)), descending);
    });
    ASSERT_EQ(replay.rows(), kRows);
    EXPECT_EQ(replay.row_origin(0), 0u);
    std::uint64_t out_of_place = 0;
    for (std::uint64_t p = 1; p < kRows; ++p) out_of_place += replay.row_origin(p) != expected[p - 1] ? 1 : 0;
    EXPECT_EQ(out_of_place, 0u) << (descending ? "descending" : "ascending");
  }
}

TEST(GridReplay, KeepsWhereColumnsCameFromAndRefusesWhatDoesNotFit) {
  GridReplay replay(2, 2, 2);
  const auto none = [](std::uint64_t, std::uint64_t) { return std::string(); };
  ASSERT_TRUE(replay.apply(op(Kind::InsertColumn, 0), none));
  ASSERT_TRUE(replay.apply(op(Kind::DeleteColumn, 2), none));
  EXPECT_EQ(replay.column_origins(), (std::vector<std::optional<std::uint64_t>>{std::nullopt, 0}));
  EXPECT_FALSE(replay.apply(op(Kind::DeleteColumn, 2), none));
  EXPECT_FALSE(replay.apply(op(Kind::DeleteRow, 0), none));  // the header
  EXPECT_FALSE(replay.apply(op(Kind::InsertRow, 3), none));
  EXPECT_FALSE(replay.apply(sort(0, false, {std::nullopt}), none));  // one key for two rows
}

}  // namespace
}  // namespace qv
