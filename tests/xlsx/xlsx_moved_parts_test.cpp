// The parts of a workbook with their addresses moved, on small parts: a shared
// formula of another sheet that reads moved rows becomes one formula per cell,
// one that reads nothing moved stays shared and byte for byte, and a note of
// a deleted cell goes with its box.
#include <gtest/gtest.h>

#include <string>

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

TEST(XlsxMovedParts, ASortTakesAOneCellValidationWithItsCellAndLeavesARangeWhereItIs) {
  ReferenceMoves sorted;
  sorted.add("Data", SheetMoves{AxisMoves(), AxisMoves(), {{2, 4}, {3, 3}, {4, 2}}});
  const std::string sheet =
      "<worksheet><sheetData/><dataValidations count=\"3\">"
      "<dataValidation type=\"whole\" sqref=\"B2\"/><dataValidation type=\"whole\" sqref=\"C2:C4\"/>"
      "<dataValidation type=\"list\" sqref=\"D4 E3 F2:F3\"/></dataValidations></worksheet>";
  EXPECT_EQ(move_worksheet_addresses(sheet, sorted, "Data", true),
            "<worksheet><sheetData/><dataValidations count=\"3\">"
            "<dataValidation type=\"whole\" sqref=\"B4\"/><dataValidation type=\"whole\" sqref=\"C2:C4\"/>"
            "<dataValidation type=\"list\" sqref=\"D2 E3 F2:F3\"/></dataValidations></worksheet>");
}

}  // namespace
}  // namespace qv::xlsx
