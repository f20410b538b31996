// The parts of a workbook with their addresses moved, on small parts: a shared
// formula of another sheet that reads moved rows becomes one formula per cell,
// one that reads nothing moved stays shared and byte for byte, and a note of
// a deleted cell goes with its box.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xlsx/xlsx_limits.h"
#include "xlsx/rewrite/xlsx_moved_parts.h"

namespace qv::xlsx {
namespace {

// Data's row 3 deleted (rows 1..5 held; 4 and 5 move up one).
ReferenceMoves row_3_deleted() {
  ReferenceMoves moves;
  moves.add("Data", SheetMoves{AxisMoves(1, 5, {{1, 1}, {2, 2}, {4, 3}, {5, 4}}, 4, kMaxRows), AxisMoves(), {}});
  return moves;
}

TEST(XlsxMovedParts, SharedFormulasReadingMovedRowsSplitIntoTheirOwn) {
  const std::string sheet =
      "<worksheet><sheetData>"
      "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A4\" si=\"0\">Data!B1*2</f><v>2</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/></c></row>"
      "<row r=\"4\"><c r=\"A4\"><f t=\"shared\" si=\"0\"/></c>"
      "<c r=\"B4\"><f t=\"shared\" ref=\"B4:B5\" si=\"1\">Other!A1&amp;\"x\"</f></c></row>"
      "<row r=\"5\"><c r=\"B5\"><f t=\"shared\" si=\"1\"/></c></row>"
      "</sheetData></worksheet>";
  const std::string moved = move_worksheet_addresses(sheet, row_3_deleted(), "Refs", false);
  EXPECT_NE(moved.find("<c r=\"A1\"><f>Data!B1*2</f><v>2</v></c>"), std::string::npos) << moved;
  EXPECT_NE(moved.find("<c r=\"A2\"><f>Data!B2*2</f>"), std::string::npos) << moved;
  EXPECT_NE(moved.find("<c r=\"A3\"><f>#REF!*2</f>"), std::string::npos) << moved;
  EXPECT_NE(moved.find("<c r=\"A4\"><f>Data!B3*2</f>"), std::string::npos) << moved;
  // The group reading nothing moved keeps its bytes.
  EXPECT_NE(moved.find("<f t=\"shared\" ref=\"B4:B5\" si=\"1\">Other!A1&amp;\"x\"</f></c></row>"
                       "<row r=\"5\"><c r=\"B5\"><f t=\"shared\" si=\"1\"/>"),
            std::string::npos)
      << moved;
  const std::string untouched = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><f>Other!B3</f></c></row></sheetData></worksheet>";
  EXPECT_EQ(move_worksheet_addresses(untouched, row_3_deleted(), "Refs", false), untouched);
}

TEST(XlsxMovedParts, ANoteGoesWithItsCellOrWithIt) {
  const std::string notes =
      "<comments><commentList><comment ref=\"B3\" authorId=\"0\"><text><t>gone</t></text></comment>"
      "<comment ref=\"C5\" authorId=\"0\"><text><t>kept</t></text></comment></commentList></comments>";
  EXPECT_EQ(move_notes(notes, row_3_deleted(), "Data"),
            "<comments><commentList><comment ref=\"C4\" authorId=\"0\"><text><t>kept</t></text></comment>"
            "</commentList></comments>");
  const std::string shapes =
      "<xml><v:shape id=\"a\"><x:ClientData ObjectType=\"Note\"><x:Anchor>2, 15, 1, 10, 4, 15, 5, 4</x:Anchor>"
      "<x:Row>2</x:Row><x:Column>1</x:Column></x:ClientData></v:shape>"
      "<v:shape id=\"b\"><x:ClientData ObjectType=\"Note\"><x:Anchor>3, 15, 3, 10, 5, 15, 7, 4</x:Anchor>"
      "<x:Row>4</x:Row><x:Column>2</x:Column></x:ClientData></v:shape></xml>";
  EXPECT_EQ(move_note_shapes(shapes, row_3_deleted(), "Data"),
            "<xml><v:shape id=\"b\"><x:ClientData ObjectType=\"Note\"><x:Anchor>3, 15, 2, 10, 5, 15, 6, 4</x:Anchor>"
            "<x:Row>3</x:Row><x:Column>2</x:Column></x:ClientData></v:shape></xml>");
}


// Data's column C deleted (columns A..E held; D and E move left one).
ReferenceMoves column_c_deleted() {
  ReferenceMoves moves;
  moves.add("Data", SheetMoves{AxisMoves(), AxisMoves(1, 5, {{1, 1}, {2, 2}, {4, 3}, {5, 4}}, 4, kMaxColumns), {}});
  return moves;
}

TEST(XlsxMovedParts, FilterCriteriaSortConditionsAndExtensionRangesFollowTheirColumns) {
  const std::string x14 =
      "<x14:conditionalFormatting xmlns:xm=\"m\"><x14:cfRule type=\"dataBar\" id=\"{1}\"/>"
      "<xm:sqref>D2:D7</xm:sqref></x14:conditionalFormatting>"
      "<x14:conditionalFormatting xmlns:xm=\"m\"><x14:cfRule type=\"dataBar\" id=\"{2}\"/>"
      "<xm:sqref>C2:C7</xm:sqref></x14:conditionalFormatting>"
      "<x14:dataValidation type=\"list\"><x14:formula1><xm:f>Lists!$A$1:$A$3</xm:f></x14:formula1>"
      "<xm:sqref>E2:E7</xm:sqref></x14:dataValidation>";
  const std::string sheet =
      "<worksheet><sheetData/>"
      "<autoFilter ref=\"A1:E7\"><filterColumn colId=\"3\"><filters><filter val=\"4\"/></filters></filterColumn>"
      "<filterColumn colId=\"2\"><filters><filter val=\"x\"/></filters></filterColumn>"
      "<filterColumn colId=\"1\"><filters><filter val=\"y\"/></filters></filterColumn>"
      "<sortState ref=\"A2:E7\"><sortCondition ref=\"C2:C7\"/><sortCondition descending=\"1\" ref=\"D2:D7\"/>"
      "</sortState></autoFilter><extLst><ext>" + x14 + "</ext></extLst></worksheet>";
  EXPECT_EQ(move_worksheet_addresses(sheet, column_c_deleted(), "Data", false),
            "<worksheet><sheetData/>"
            "<autoFilter ref=\"A1:D7\"><filterColumn colId=\"2\"><filters><filter val=\"4\"/></filters></filterColumn>"
            "<filterColumn colId=\"1\"><filters><filter val=\"y\"/></filters></filterColumn>"
            "<sortState ref=\"A2:D7\"><sortCondition descending=\"1\" ref=\"C2:C7\"/>"
            "</sortState></autoFilter><extLst><ext>"
            "<x14:conditionalFormatting xmlns:xm=\"m\"><x14:cfRule type=\"dataBar\" id=\"{1}\"/>"
            "<xm:sqref>C2:C7</xm:sqref></x14:conditionalFormatting>"
            "<x14:dataValidation type=\"list\"><x14:formula1><xm:f>Lists!$A$1:$A$3</xm:f></x14:formula1>"
            "<xm:sqref>D2:D7</xm:sqref></x14:dataValidation></ext></extLst></worksheet>");

  // A table's own filter and sort, counted from the table's first column.
  const std::string table =
      "<table ref=\"B1:E7\"><autoFilter ref=\"B1:E7\"><filterColumn colId=\"2\"/><filterColumn colId=\"1\"/>"
      "</autoFilter><sortState ref=\"B2:E7\"><sortCondition ref=\"C2:C7\"/><sortCondition ref=\"E2:E7\"/>"
      "</sortState><tableColumns count=\"4\"><tableColumn id=\"1\" name=\"b\"/><tableColumn id=\"2\" name=\"c\"/>"
      "<tableColumn id=\"3\" name=\"d\"/><tableColumn id=\"4\" name=\"e\"/></tableColumns></table>";
  const std::string moved_table = move_table_addresses(table, column_c_deleted(), "Data");
  EXPECT_TRUE(moved_table.ends_with(
            "<table ref=\"B1:D7\"><autoFilter ref=\"B1:D7\"><filterColumn colId=\"1\"/></autoFilter>"
            "<sortState ref=\"B2:D7\"><sortCondition ref=\"D2:D7\"/></sortState><tableColumns count=\"3\">"
            "<tableColumn id=\"1\" name=\"b\"/><tableColumn id=\"3\" name=\"d\"/><tableColumn id=\"4\" name=\"e\"/>"
            "</tableColumns></table>"))
      << moved_table;
}

TEST(XlsxMovedParts, ASortTakesValidationsWithTheirRowsAndDropsTheStoredSortOfTheRowsItMoved) {
  // Rows 2 and 4 swap places, row 3 stays; rows 5 and 6 swap.
  ReferenceMoves sorted;
  sorted.add("Data", SheetMoves{AxisMoves(), AxisMoves(), {{2, 4}, {4, 2}, {5, 6}, {6, 5}}});
  struct Case {
    const char* sqref;
    const char* moved;
  };
  const std::vector<Case> cases = {
      {"B2", "B4"},
      {"B2:C2", "B4:C4"},                 // a row of cells goes with its row
      {"C2:C4", "C2:C4"},                 // the same rows, in another order
      {"A4:A5", "A2 A6"},                 // split where its rows went apart
      {"D4 E3 F2:F3", "D2 E3 F3:F4"},     // each piece by itself, joined where it lands next to another
      {"G1:G3 G5", "G1 G3:G4 G6"},
      {"A8:B9 A:A", "A8:B9 A:A"},         // rows the sort left, whole columns
  };
  for (const Case& c : cases) {
    const std::string sheet = std::string("<worksheet><sheetData/><dataValidations count=\"1\"><dataValidation type=\"whole\" sqref=\"") +
                              c.sqref + "\"/></dataValidations></worksheet>";
    const std::string moved = std::string("<worksheet><sheetData/><dataValidations count=\"1\"><dataValidation type=\"whole\" sqref=\"") +
                              c.moved + "\"/></dataValidations></worksheet>";
    EXPECT_EQ(move_worksheet_addresses(sheet, sorted, "Data", true), moved) << c.sqref;
  }
  // An extension's validation names its cells in a child element.
  const std::string x14 = "<worksheet><sheetData/><extLst><ext><x14:dataValidations><x14:dataValidation type=\"list\">"
                          "<xm:sqref>B2:C2</xm:sqref></x14:dataValidation></x14:dataValidations></ext></extLst></worksheet>";
  EXPECT_NE(move_worksheet_addresses(x14, sorted, "Data", true).find("<xm:sqref>B4:C4</xm:sqref>"), std::string::npos);
  // A conditional format stays with its places, as a spreadsheet keeps it.
  const std::string formats = "<worksheet><sheetData/><conditionalFormatting sqref=\"B2:C2\"><cfRule type=\"expression\" priority=\"1\">"
                              "<formula>1</formula></cfRule></conditionalFormatting></worksheet>";
  EXPECT_EQ(move_worksheet_addresses(formats, sorted, "Data", true), formats);

  // The filter's stored sort over the moved rows no longer tells their order; one over other rows stays.
  const std::string filtered = "<worksheet><sheetData/><autoFilter ref=\"A1:C6\"><sortState ref=\"A2:C6\">"
                               "<sortCondition ref=\"B2:B6\"/></sortState></autoFilter></worksheet>";
  EXPECT_EQ(move_worksheet_addresses(filtered, sorted, "Data", true),
            "<worksheet><sheetData/><autoFilter ref=\"A1:C6\"></autoFilter></worksheet>");
  const std::string elsewhere = "<worksheet><sheetData/><sortState ref=\"A8:C9\"><sortCondition ref=\"B8:B9\"/></sortState></worksheet>";
  EXPECT_EQ(move_worksheet_addresses(elsewhere, sorted, "Data", true), elsewhere);
  const std::string table = "<table ref=\"A1:C6\"><autoFilter ref=\"A1:C6\"/><sortState ref=\"A2:C6\">"
                            "<sortCondition descending=\"1\" ref=\"C2:C6\"/></sortState><tableColumns count=\"3\">"
                            "<tableColumn id=\"1\" name=\"a\"/><tableColumn id=\"2\" name=\"b\"/><tableColumn id=\"3\" name=\"c\"/>"
                            "</tableColumns></table>";
  EXPECT_EQ(move_table_addresses(table, sorted, "Data"),
            "<table ref=\"A1:C6\"><autoFilter ref=\"A1:C6\"/><tableColumns count=\"3\">"
            "<tableColumn id=\"1\" name=\"a\"/><tableColumn id=\"2\" name=\"b\"/><tableColumn id=\"3\" name=\"c\"/>"
            "</tableColumns></table>");
}

TEST(XlsxMovedParts, ASortKeepsAMergeWhoseRowsStayTogetherAndUndoesOneItPartsWithoutLosingTheOthers) {
  // Rows 2..3 go together to 5..6 and back; rows 4 and 7 swap.
  ReferenceMoves sorted;
  sorted.add("Data", SheetMoves{AxisMoves(), AxisMoves(), {{2, 5}, {3, 6}, {5, 2}, {6, 3}, {4, 7}, {7, 4}}});
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"B2:C3", "B5:C6"},        // its rows stay together and in order
      {"A4:B4", "A7:B7"},        // within one row
      {"A4:A5", std::nullopt},   // its rows went apart
      {"D1:D2", std::nullopt},
      {"E9:F10", "E9:F10"},      // rows the sort left
  };
  for (const auto& [merge, moved] : cases) EXPECT_EQ(moved_merged_range(merge, sorted, "Data"), moved) << merge;
  const std::string sheet = "<worksheet><sheetData/><mergeCells count=\"3\"><mergeCell ref=\"B2:C3\"/><mergeCell ref=\"A4:A5\"/>"
                            "<mergeCell ref=\"E9:F10\"/></mergeCells></worksheet>";
  EXPECT_EQ(move_worksheet_addresses(sheet, sorted, "Data", true),
            "<worksheet><sheetData/><mergeCells count=\"3\"><mergeCell ref=\"B5:C6\"/>"
            "<mergeCell ref=\"E9:F10\"/></mergeCells></worksheet>");
}

}  // namespace
}  // namespace qv::xlsx
