// Rows moved as text: the shapes worksheets write rows in (prefixed names,
// cells and rows without positions, quotes of either kind, formulas of each
// kind, text in CDATA, extension lists), and the trees that parsed parts
// give back to the budget when they go.
#include <gtest/gtest.h>

#include "xlsx/rewrite/xlsx_reference_moves.h"
#include "xlsx/rewrite/xlsx_row_text.h"
#include "xlsx/rewrite/xlsx_xml_part.h"

namespace qv::xlsx {
namespace {

// Column B (2) deleted on sheet "S", and row 3 deleted.
ReferenceMoves column_b_and_row_3_deleted() {
  // The last arguments, 16384 and 1048576, match the column and row counts that cell_within_limits
  // accepts in the rules tests.
  SheetMoves moves;
  moves.columns = AxisMoves(2, 1, {}, 0, 16384);
  moves.rows = AxisMoves(3, 1, {}, 0, 1048576);
  ReferenceMoves references;
  references.add("S", moves);
  return references;
}

TEST(RowText, MovesRowsOfEveryShape) {
  const ReferenceMoves moves = column_b_and_row_3_deleted();
  const ReferenceMoves none;
  // Only group "0" resolves to this text. If its numbers are the master's row and column (C2),
  // then A2*2 carried two rows down to C4 reads A4*2, and deleting row 3 makes it A3*2, as the
  // shared-formula case expects.
  const SharedFormulaText master{2, 3, "A2*2"};
  // Each case carries one row's text from row from to row to and compares the whole output with
  // expected; label only names a failing case.
  struct Case {
    const char* label;
    const char* row;
    std::uint32_t from, to;
    bool sorted;
    const char* expected;
  };
  // Row 5 becomes 4 because row 3 above it goes, and C5 becomes B4 because column B goes; row 2
  // lies above row 3 and keeps its number. In the formula case C4 moves to B3, B1 falls in the
  // deleted column and turns to #REF!, and the quotes come back escaped. A data table's ref and a
  // cell inside an extension list stay as written.
  const Case cases[] = {
      {"values keep their bytes, the span goes", R"(<row r="5" spans="1:3" ht="20"><c r="A5" s="1" t="s"><v>7</v></c><c r="C5"><v>1.5</v></c></row>)",
       5, 4, false, R"(<row r="4" ht="20"><c r="A4" s="1" t="s"><v>7</v></c><c r="B4"><v>1.5</v></c></row>)"},
      {"a deleted column's cell goes", R"(<row r="2"><c r="B2" t="inlineStr"><is><t>gone</t></is></c><c r="D2"/></row>)",
       2, 2, false, R"(<row r="2"><c r="C2"/></row>)"},
      {"prefixed names and no positions", R"(<x:row><x:c><x:v>1</x:v></x:c><x:c t='b'><x:v>0</x:v></x:c><x:c><x:v>3</x:v></x:c></x:row>)",
       4, 3, false, R"(<x:row r="3"><x:c r="A3"><x:v>1</x:v></x:c><x:c r="B3"><x:v>3</x:v></x:c></x:row>)"},
      {"a formula's references move, escaped", R"(<row r="6"><c r="A6"><f>IF(C4&gt;0,"a&amp;b",B1)</f><v>1</v></c></row>)",
       6, 5, false, R"(<row r="5"><c r="A5"><f>IF(B3&gt;0,&quot;a&amp;b&quot;,#REF!)</f><v>1</v></c></row>)"},
      {"a shared formula's cell gets its own text", R"(<row r="4"><c r="C4"><f t="shared" si="0"/><v>4</v></c></row>)",
       4, 3, false, R"(<row r="3"><c r="B3"><f>A3*2</f><v>4</v></c></row>)"},
      {"an array keeps its range, moved", R"(<row r="9"><c r="D9"><f t="array" ref="D9:D10" aca="1">SUM(A4:A9)</f></c></row>)",
       9, 8, false, R"(<row r="8"><c r="C8"><f aca="1" t="array" ref="C8:C9">SUM(A3:A8)</f></c></row>)"},
      {"a formula in CDATA", R"(<row r="7"><c r="A7"><f><![CDATA[C7<1]]></f></c></row>)", 7, 6, false,
       R"(<row r="6"><c r="A6"><f>B6&lt;1</f></c></row>)"},
      {"a data table's formula stays as written", R"(<row r="7"><c r="A7"><f t="dataTable" ref="A7:B8" r1="C1"/></c></row>)",
       7, 6, false, R"(<row r="6"><c r="A6"><f t="dataTable" ref="A7:B8" r1="C1"/></c></row>)"},
      {"a cell's extension list stays", R"(<row r="1"><c r="C1"><v>2</v><extLst><ext uri="u"><c r="Z9"/></ext></extLst></c></row>)",
       1, 1, false, R"(<row r="1"><c r="B1"><v>2</v><extLst><ext uri="u"><c r="Z9"/></ext></extLst></c></row>)"},
      {"an empty row", R"(<row r="8" customHeight="1" ht="30"/>)", 8, 7, false, R"(<row r="7" customHeight="1" ht="30"/>)"},
  };
  for (const Case& c : cases) {
    RowTextMove move;
    move.from = c.from;
    move.to = c.to;
    move.moves = c.sorted ? &none : &moves;
    move.sheet = "S";
    // Called with a shared formula's si value; any group but "0" has no master text.
    move.shared_text = [&](const std::string& group) {
      return group == "0" ? std::optional<SharedFormulaText>(master) : std::nullopt;
    };
    std::string out;
    // On a refusal the assertion ends the test, so later cases don't run.
    ASSERT_TRUE(append_moved_row(out, c.row, move)) << c.label;
    EXPECT_EQ(out, c.expected) << c.label;
  }
}

TEST(RowText, SortedRowsReadAsCopiesAndTakeTheirPlacesElement) {
  const ReferenceMoves none;
  const std::string attributes = R"( ht="30" customHeight="1" hidden="1")";
  // With no reference moves and sorted attributes given, the row is carried like a copy: relative
  // A3 turns to A7 by the four-row distance, $A$1 stays, the row's own ht="12" gives way to the
  // given attributes, and the blanks after </row> are kept.
  RowTextMove move;
  move.from = 3;
  move.to = 7;
  move.moves = &none;
  move.sorted = &attributes;
  std::string out;
  ASSERT_TRUE(append_moved_row(out, R"(<row r="3" ht="12"><c r="B3"><f>A3+$A$1</f></c></row>  )", move));
  EXPECT_EQ(out, R"(<row r="7" ht="30" customHeight="1" hidden="1"><c r="B7"><f>A7+$A$1</f></c></row>  )");
}

TEST(RowText, TellsAttributesCellsAndRowsThatAreNone) {
  const std::string_view row = R"(<row r="4" spans="1:2" ht='a"b' hidden="true"><c r="A4"><v>1</v></c><c><v>2</v></c></row>)";
  // With true every attribute but r and spans comes back, and false drops hidden too; the
  // single-quoted ht is written in double quotes with its inner quote escaped.
  EXPECT_EQ(row_text_attributes(row, true), R"( ht="a&quot;b" hidden="true")");
  EXPECT_EQ(row_text_attributes(row, false), R"( ht="a&quot;b")");
  EXPECT_TRUE(row_text_hidden(row));
  // The second cell is found by its place though it has no r; there is no third cell.
  EXPECT_EQ(row_text_cell(row, 2).value_or(""), "<c><v>2</v></c>");
  EXPECT_FALSE(row_text_cell(row, 3));
  const auto plain = row_text_plain_value(R"(<x:c r="A1" t="s"><x:v>12</x:v></x:c>)");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->type, "s");
  EXPECT_EQ(plain->value, "12");
  // A value with no t attribute reads as type "n".
  EXPECT_EQ(row_text_plain_value(R"(<c r="A1"><v>1.5</v></c>)").value_or(PlainCellValue{}).type, "n");
  // A formula, a str cell, an empty cell and inline text are none of them plain values.
  for (const char* other : {R"(<c r="A1"><f>B1</f><v>1</v></c>)", R"(<c r="A1" t="str"><v>a&amp;b</v></c>)",
                            R"(<c r="A1"/>)", R"(<c r="A1" t="inlineStr"><is><t>x</t></is></c>)"}) {
    EXPECT_FALSE(row_text_plain_value(other)) << other;
  }
  std::string out = "kept";
  RowTextMove move;
  // An empty text, an unclosed row, another element and an unterminated quote are each refused,
  // and out keeps its earlier bytes.
  for (const char* broken : {"", "<row r=\"1\"><c r=\"A1\"><v>1</v>", "<cols/>", "<row r='1"}) {
    EXPECT_FALSE(append_moved_row(out, broken, move)) << broken;
  }
  EXPECT_EQ(out, "kept");
}

TEST(XmlTreeBudget, CountsOnlyTheTreesHeldAtOnce) {
  std::string text = "<a>";
  for (int i = 0; i < 1000; ++i) text += "<b c=\"1\"/>";
  text += "</a>";
  // Room for one tree of the text, not two.
  auto probe = parse_xml_part(text);
  ASSERT_TRUE(probe);
  // The probe is parsed and freed before any budget exists.
  probe.value().reset();
  // The allowance is the text's size, a per-element amount for the 1000 elements, and slack.
  const XmlTreeBudget budget(text.size() + 1000 * (64 + 40) + 4096);
  // Each parse's tree is dropped at the end of its statement, so fifty in a row stay within the
  // allowance.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(parse_xml_part(text)) << "parse " << i << " after the others went";
  auto held = parse_xml_part(text);
  ASSERT_TRUE(held);
  EXPECT_FALSE(parse_xml_part(text)) << "a second tree held at once";
  // Freeing the held tree gives its share back, so the next parse fits again.
  held.value().reset();
  EXPECT_TRUE(parse_xml_part(text));
  EXPECT_TRUE(budget.failure()) << "a refusal is kept";
}

}  // namespace
}  // namespace qv::xlsx
