// The parts of a workbook with their addresses moved, on small parts: a shared
// formula of another sheet that reads moved rows becomes one formula per cell,
// one that reads nothing moved stays shared and byte for byte, and a note of
// a deleted cell goes with its box.
#include <gtest/gtest.h>

#include <string>

#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_moved_parts.h"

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

}  // namespace
}  // namespace qv::xlsx
