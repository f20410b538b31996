// Cell styles read from a workbook's styles part, and their JSON form.
#include <gtest/gtest.h>

#include "cell_value_printing.h"
#include "package_builder.h"
#include "reading/cell_style.h"
#include "reading/read_source_rows.h"
#include "reading/xlsx/styles_table.h"

namespace qv {
namespace {

// Fonts, fills and borders chosen so that each cell format below shows one rule.
const char* kStyles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<fonts count="9">
  <font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/></font>
  <font><b/><i/><sz val="14"/><color rgb="FFFF0000"/><name val="Arial"/></font>
  <font><sz val="10"/><color indexed="10"/><name val="Verdana"/></font>
  <font><color indexed="64"/><sz val="0"/><name val=""/></font>
  <font><u val="double"/><strike/><color rgb="FF000000"/></font>
  <font><b val="0"/><i val="false"/><u val="none"/><strike val="0"/></font>
  <font><u/><color rgb="1F4E79"/></font>
  <font><color auto="1"/><sz val="NaN"/></font>
  <font><color indexed="8"/><sz val="9.5"/></font>
</fonts>
<fills count="6">
  <fill><patternFill patternType="none"/></fill>
  <fill><patternFill patternType="gray125"/></fill>
  <fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/><bgColor indexed="64"/></patternFill></fill>
  <fill><patternFill patternType="solid"><fgColor rgb="FFFFFFFF"/><bgColor indexed="64"/></patternFill></fill>
  <fill><patternFill patternType="solid"><fgColor rgb="FF000000"/><bgColor rgb="FF00B050"/></patternFill></fill>
  <fill><gradientFill><stop position="0"><color rgb="FFFF0000"/></stop></gradientFill></fill>
</fills>
<borders count="4">
  <border><left/><right/><top/><bottom/><diagonal/></border>
  <border><bottom style="thin"><color indexed="64"/></bottom></border>
  <border diagonalUp="1"><diagonal style="thin"/></border>
  <border><right style="dotted"/></border>
</borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="1" fillId="2" borderId="1"/></cellStyleXfs>
<cellXfs count="14">
  <xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
  <xf numFmtId="0" fontId="1" fillId="2" borderId="1" applyFont="1"/>
  <xf numFmtId="0" fontId="2" fillId="0" borderId="0"/>
  <xf numFmtId="0" fontId="3" fillId="3" borderId="0"/>
  <xf numFmtId="0" fontId="4" fillId="4" borderId="2"/>
  <xf numFmtId="0" fontId="5" fillId="1" borderId="3"><alignment horizontal="center"/></xf>
  <xf numFmtId="0" fontId="6" fillId="5"><alignment horizontal="right" vertical="top"/></xf>
  <xf numFmtId="0" fontId="7"><alignment horizontal="left"/></xf>
  <xf numFmtId="0" fontId="7"><alignment horizontal="justify"/></xf>
  <xf numFmtId="0" fontId="7"><alignment horizontal="centerContinuous"/></xf>
  <xf numFmtId="0" fontId="99" fillId="99" borderId="99"/>
  <xf numFmtId="0" fontId="8"/>
  <xf numFmtId="14" fontId="0"/>
  <xf numFmtId="0"/>
</cellXfs>
<dxfs count="1"><dxf><font><b/></font><fill><patternFill><bgColor rgb="FF00FF00"/></patternFill></fill></dxf></dxfs>
</styleSheet>)";

// Checks each cell format in kStyles against its JSON form, keyed in alphabetical order. Defaults
// drop out: xf 3 has indexed colour 64, size 0, an empty name and a white solid fill, and gives
// {}. The same goes for black text (xf 4, xf 11), a gray125 or gradient fill, automatic colour, a
// size of NaN, and left, justify or centerContinuous alignment. Xf 10 points at fonts, fills and
// borders that do not exist and also gives {}.
TEST(CellStyles, EachCellFormatGivesItsStyleObject) {
  auto table = StylesTable::parse(kStyles);
  ASSERT_TRUE(table.is_ok()) << table.message();
  // One entry per cellXfs element, in order, so the loop below runs over formats 0 to 13.
  const char* expected[] = {
      R"({"fontFamily":"Calibri","fontSize":11.0})",
      R"({"backgroundColor":"#FFFF00","border":"1px solid #000000","color":"#FF0000","fontFamily":"Arial","fontSize":14.0,"fontStyle":"italic","fontWeight":"bold"})",
      R"({"color":"#FF0000","fontFamily":"Verdana","fontSize":10.0})",
      R"({})",
      R"({"backgroundColor":"#00B050","strikethrough":true,"textDecoration":"underline"})",
      R"({"border":"1px solid #000000","textAlign":"center"})",
      R"({"color":"#1F4E79","textAlign":"right","textDecoration":"underline"})",
      R"({})",
      R"({})",
      R"({})",
      R"({})",
      R"({"fontSize":9.5})",
      R"({"fontFamily":"Calibri","fontSize":11.0})",
      R"({})",
  };
  // The index is the cell format number, so an entry added to cellXfs needs a matching line in
  // expected at the same place.
  for (std::uint32_t xf = 0; xf < std::size(expected); ++xf) {
    EXPECT_EQ(cell_style_json_text(table.value().style(xf)), expected[xf]) << "cell format " << xf;
  }
  // A format number past the 14 formats gives the empty style rather than failing.
  EXPECT_EQ(cell_style_json_text(table.value().style(500)), "{}");
  // Format 12 uses number format 14, a built-in date format; format 0 uses the General format 0.
  EXPECT_TRUE(table.value().is_date(12));
  EXPECT_FALSE(table.value().is_date(0));
}

// The JSON value must dump to the same text as cell_style_json_text, including the 14.0 that keeps
// a whole font size in decimal form.
TEST(CellStyles, JsonValueMatchesTheText) {
  auto table = StylesTable::parse(kStyles);
  ASSERT_TRUE(table.is_ok());
  const nlohmann::json value = cell_style_json_value(table.value().style(1));
  EXPECT_EQ(value.dump(), R"({"backgroundColor":"#FFFF00","border":"1px solid #000000","color":"#FF0000","fontFamily":"Arial","fontSize":14.0,"fontStyle":"italic","fontWeight":"bold"})");
}

// A palette index wins over a stored ARGB: index 22 with 0xFF112233 still gives the palette's
// 0xC0C0C0. Index 64 alone gives 0, but with an ARGB it takes that value. Without an index the
// alpha byte is dropped, so 0x80ABCDEF gives 0xABCDEF. An empty colour gives 0.
TEST(CellStyles, ColoursResolveByPaletteThenArgb) {
  const struct {
    StoredColor color;
    std::uint32_t rgb;
  } cases[] = {
      {{10u, std::nullopt}, 0xFF0000},  {{64u, std::nullopt}, 0},          {{64u, 0xFF112233u}, 0x112233},
      {{22u, 0xFF112233u}, 0xC0C0C0},   {{std::nullopt, 0x80ABCDEFu}, 0xABCDEF}, {{}, 0},
      {{63u, std::nullopt}, 0x333333},  {{16u, std::nullopt}, 0x800000},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_color(c.color), c.rgb);
  // Hex is six upper-case digits with leading zeros kept, so 0x00B050 is "#00B050" and 0xabcdef is
  // "#ABCDEF".
  EXPECT_EQ(color_to_hex(0x00B050), "#00B050");
  EXPECT_EQ(color_to_hex(0xabcdef), "#ABCDEF");
}

// Row 1 holds only a styled A1 with no value and is not reported, so exactly two rows of three
// columns (B to D) come back. In row 3, C3 has no cell and takes the row's format 11 over column
// C's format 2. D3 is written without s and takes format 0, not the row's format.
TEST(CellStyles, StyledRowsCarryTheFormatOfEachPosition) {
  // Own formats, a row format, a column format and the default for the rest;
  // the range starts at B2, so B2 gets B2's format, not A1's.
  const std::string sheet =
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cols><col min="3" max="3" style="2"/></cols><sheetData>)"
      R"(<row r="1"><c r="A1" s="1"/></row>)"
      R"(<row r="2"><c r="B2" s="1"><v>1</v></c><c r="D2"><v>2</v></c></row>)"
      R"(<row r="3" s="11" customFormat="1"><c r="B3" s="5"/><c r="D3"><v>3</v></c></row>)"
      R"(</sheetData></worksheet>)";
  testing::SheetPart sheet_part{"S", sheet, "", true};
  const std::string path = testing::temp_path("styled.xlsx");
  // kStyles becomes the package's styles part, so the format numbers in the sheet index the
  // cellXfs above.
  testing::write_package(path, testing::workbook_parts({sheet_part}, {}, kStyles));
  std::vector<std::vector<std::string>> styles;
  // Each row reported appends one list of style texts, one per position of the range, whether or
  // not a cell is written there.
  const Status status = read_source_rows_with_styles(
      path, [&](std::string_view, const std::vector<CellValue>&, const std::vector<const CellStyle*>& row) {
        styles.emplace_back();
        // Every position, empty ones too, carries a style pointer, which this line dereferences.
        for (const CellStyle* style : row) styles.back().push_back(cell_style_json_text(*style));
        return Status::ok();
      });
  ASSERT_TRUE(status.is_ok()) << status.message();
  const std::string calibri = R"({"fontFamily":"Calibri","fontSize":11.0})";
  const std::string bold = R"({"backgroundColor":"#FFFF00","border":"1px solid #000000","color":"#FF0000","fontFamily":"Arial","fontSize":14.0,"fontStyle":"italic","fontWeight":"bold"})";
  const std::string verdana = R"({"color":"#FF0000","fontFamily":"Verdana","fontSize":10.0})";
  const std::string centred = R"({"border":"1px solid #000000","textAlign":"center"})";
  const std::string small = R"({"fontSize":9.5})";
  // Row 2: B2's own format 1, then column C's format 2, then D2's default format 0. Row 3: B3's
  // format 5, C3's row format 11, then format 0.
  const std::vector<std::vector<std::string>> expected = {{bold, verdana, calibri}, {centred, small, calibri}};
  EXPECT_EQ(styles, expected);
}

}  // namespace
}  // namespace qv
