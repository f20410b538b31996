// Pivot tables after inserted and deleted rows and columns, on small parts:
// the place goes with the pivot's cells or the move is refused, and a cache's
// source range follows its own sheet only.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "xlsx/xlsx_limits.h"
#include "xlsx/rewrite/xlsx_moved_pivots.h"

namespace qv::xlsx {
namespace {

// One row (or column) inserted or deleted at `at` of the sheet "Data".
ReferenceMoves one_move(bool rows, std::uint32_t at, bool insert) {
  // A row limit for rows and a column limit for columns, so the move is bounded by that axis's
  // size.
  const std::uint32_t limit = rows ? kMaxRows : kMaxColumns;
  // An insert holds no places at `at` and gives one; a delete holds one and gives none. With the
  // empty map nothing held is kept, so a deleted row or column is lost.
  AxisMoves axis(at, insert ? 0 : 1, {}, insert ? 1 : 0, limit);
  ReferenceMoves moves;
  // The row moves go in the first slot and the column moves in the second. The third slot, the
  // per-row map of a sort, stays empty.
  moves.add("Data", rows ? SheetMoves{axis, AxisMoves(), {}} : SheetMoves{AxisMoves(), axis, {}});
  return moves;
}

// Only the location's ref varies, so comparing the whole text shows that nothing else changed.
std::string pivot_at(const std::string& ref) {
  return "<pivotTableDefinition xmlns=\"main\" name=\"Sales\" cacheId=\"1\"><location ref=\"" + ref +
         "\" firstHeaderRow=\"1\" firstDataRow=\"2\" firstDataCol=\"1\"/><pivotFields count=\"1\"/>"
         "</pivotTableDefinition>";
}

TEST(XlsxMovedPivots, ThePlaceGoesWithThePivotsCellsOrTheMoveIsRefused) {
  const struct {
    const char* label;
    bool rows;
    std::uint32_t at;
    bool insert;
    const char* sheet;
    // The pivot sits at B3:E5, rows 3 to 5 and columns B to E. An insert at row 3 pushes it whole
    // to B4:E6, while an insert at row 6 leaves it in place.
    const char* place;  // null: refused
  } cases[] = {
      {"row inserted above", true, 2, true, "Data", "B4:E6"},
      {"row inserted at its first row", true, 3, true, "Data", "B4:E6"},
      {"row inserted right below", true, 6, true, "Data", "B3:E5"},
      {"row deleted above", true, 1, false, "Data", "B2:E4"},
      {"column inserted left of it", false, 1, true, "Data", "C3:F5"},
      {"column deleted right of it", false, 6, false, "Data", "B3:E5"},
      {"another sheet's row inserted", true, 1, true, "Other", "B3:E5"},
      {"row inserted inside", true, 4, true, "Data", nullptr},
      {"row deleted inside", true, 5, false, "Data", nullptr},
      {"column deleted inside", false, 3, false, "Data", nullptr},
  };
  const std::string source = pivot_at("B3:E5");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The moves always name "Data". `c.sheet` is the pivot's own sheet, so the "Other" case gets
    // no moves.
    const auto moved = move_pivot_table_location(source, one_move(c.rows, c.at, c.insert), c.sheet);
    if (c.place == nullptr) {
      ASSERT_FALSE(moved);
      // The refusal names the pivot, its old place and its sheet.
      EXPECT_EQ(moved.message(),
                "The pivot table \"Sales\" at B3:E5 of the sheet \"Data\" cannot be written: a row or column inserted "
                "or deleted inside it would split it, and a pivot table moves only as a whole.");
      continue;
    }
    ASSERT_TRUE(moved) << moved.message();
    // Only the place changes; an unmoved one keeps every byte.
    EXPECT_EQ(moved.value(), pivot_at(c.place));
  }
}

TEST(XlsxMovedPivots, ASortMayNotMoveRowsIntoOrOutOfThePivotTable) {
  const struct {
    const char* label;
    // Only rows listed here move; every other row keeps its place.
    std::map<std::uint32_t, std::uint32_t> cell_rows;  // source row -> row
    bool refused;
  } cases[] = {
      {"rows above and below it swap", {{2, 7}, {7, 2}}, false},
      {"a row of it goes elsewhere", {{4, 8}, {8, 4}}, true},
      {"a row comes into it", {{9, 3}, {3, 9}}, true},
  };
  const std::string source = pivot_at("B3:E5");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ReferenceMoves moves;
    // Neither axis inserts or deletes; only the sort's row map is set.
    moves.add("Data", SheetMoves{AxisMoves(), AxisMoves(), c.cell_rows});
    const auto moved = move_pivot_table_location(source, moves, "Data");
    // Rows 2 and 7 both lie outside 3 to 5, so the place and every byte stay.
    if (!c.refused) {
      ASSERT_TRUE(moved) << moved.message();
      EXPECT_EQ(moved.value(), source);
      continue;
    }
    ASSERT_FALSE(moved);
    // Both a row leaving the pivot (4 to 8) and one entering it (9 to 3) give this one message.
    EXPECT_EQ(moved.message(),
              "The pivot table \"Sales\" at B3:E5 of the sheet \"Data\" cannot be written: the sort moves rows through "
              "it, and a pivot table moves only as a whole.");
  }
}

TEST(XlsxMovedPivots, ACachesSourceFollowsTheSheetItReads) {
  // Each case differs only in the cacheSource's content, and the cache part is the same before and
  // after.
  const auto cache = [](const std::string& source) {
    return "<pivotCacheDefinition xmlns=\"main\" xmlns:r=\"rels\"><cacheSource type=\"worksheet\">" + source +
           "</cacheSource><cacheFields count=\"0\"/></pivotCacheDefinition>";
  };
  const struct {
    const char* label;
    const char* source;
    const char* moved;
  } cases[] = {
      {"a range of the moved sheet grows over the row inserted inside it",
       "<worksheetSource ref=\"A1:C7\" sheet=\"Data\"/>", "<worksheetSource ref=\"A1:C8\" sheet=\"Data\"/>"},
      {"the sheet's name in another letter case", "<worksheetSource ref=\"A5:C7\" sheet=\"DATA\"/>",
       "<worksheetSource ref=\"A6:C8\" sheet=\"DATA\"/>"},
      {"a range of another sheet stays", "<worksheetSource ref=\"A1:C7\" sheet=\"Other\"/>",
       "<worksheetSource ref=\"A1:C7\" sheet=\"Other\"/>"},
      {"a range of another workbook stays", "<worksheetSource ref=\"A1:C7\" sheet=\"Data\" r:id=\"rId1\"/>",
       "<worksheetSource ref=\"A1:C7\" sheet=\"Data\" r:id=\"rId1\"/>"},
      {"a defined name stays", "<worksheetSource name=\"Sales\"/>", "<worksheetSource name=\"Sales\"/>"},
      {"a consolidation's ranges", "<consolidation><rangeSets count=\"1\"><rangeSet ref=\"A2:C7\" sheet=\"Data\"/>"
                                   "</rangeSets></consolidation>",
       "<consolidation><rangeSets count=\"1\"><rangeSet ref=\"A2:C8\" sheet=\"Data\"/></rangeSets></consolidation>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A row inserted at 3 on "Data" grows A1:C7 to A1:C8 and pushes A5:C7 to A6:C8. No home sheet
    // is passed, because each source names its own sheet. That name is matched in any letter case,
    // and a source with an r:id is left as it is.
    EXPECT_EQ(move_pivot_cache_source(cache(c.source), one_move(true, 3, true)), cache(c.moved));
  }
}

}  // namespace
}  // namespace qv::xlsx
