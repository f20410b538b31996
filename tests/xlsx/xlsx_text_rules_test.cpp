// The text rules the XLSX writers share: which page texts are numbers, how
// numbers are shown, how a CellStyle becomes a cell format or a style change,
// how shared formulas move, how a renamed table column is named anew in
// formulas, and how long a cell text is.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "xlsx/xlsx_cell_address.h"
#include "xlsx/new_workbook/xlsx_cell_format.h"
#include "xlsx/xlsx_cell_text.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_number_text.h"
#include "xlsx/xlsx_sheet_name.h"
#include "xlsx/rewrite/xlsx_style_table.h"
#include "xlsx/rewrite/xlsx_table_columns.h"
#include "xlsx/xlsx_texts.h"

namespace qv::xlsx {
namespace {

TEST(XlsxNumberText, OnlyWholeFiniteDecimalTextsAreNumbers) {
  // Both signs and a bare leading or trailing point are read, leading zeros too; an underflow such
  // as 1e-400 reads as 0 while an overflow such as 1e999 is refused, as are blanks at either end,
  // separators, percent signs, hex and words.
  const struct {
    const char* text;
    std::optional<double> number;
  } cases[] = {
      {"12", 12},       {"-3.5", -3.5},          {"1e3", 1000},          {"0007", 7},         {".5", 0.5},
      {"5.", 5},        {"+2", 2},               {"1e-400", 0},          {"1,000", std::nullopt},
      {"12%", std::nullopt},      {" 12", std::nullopt},  {"12 ", std::nullopt},  {"", std::nullopt},
      {"NaN", std::nullopt},      {"nan", std::nullopt},  {"inf", std::nullopt},  {"-Infinity", std::nullopt},
      {"1e999", std::nullopt},    {"1e", std::nullopt},   {"0x10", std::nullopt}, {"TRUE", std::nullopt},
  };
  for (const auto& c : cases) {
    // Comparing optionals checks presence as well as value, so a refusal must be nullopt, not 0.
    EXPECT_EQ(parse_finite_number(c.text), c.number) << c.text;
  }
}

TEST(XlsxNumberText, NumbersShowInShortestPlainForm) {
  EXPECT_EQ(number_display_text(3), "3");
  EXPECT_EQ(number_display_text(0.5), "0.5");
  // Negative zero shows as 0.
  EXPECT_EQ(number_display_text(-0.0), "0");
  // Display text never uses an exponent: 1e21 is written with all its digits and 1e-7 as a
  // decimal, while the XML text for 1e21 keeps the exponent form.
  EXPECT_EQ(number_display_text(1e21), "1000000000000000000000");
  EXPECT_EQ(number_display_text(1e-7), "0.0000001");
  // The shortest text that reads back as the same double is used, so this sum shows all its
  // digits.
  EXPECT_EQ(number_display_text(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(number_xml_text(1e21), "1e+21");
  // The fitted widths take the length without the text, or from the XML
  // text written for the cell: all must agree.
  for (const double value : {0.0, -0.0, 3.0, -3.0, 9.0, 10.0, -10.0, 40001.0, -2999997.0, 0.5, -4998.98, 1e-7,
                             0.1 + 0.2, 9007199254740991.0, -9007199254740991.0, 9007199254740992.0, 1e21, -1e300,
                             123456789012.5, 100000.0, 1e10, -99999999999.0, 1e11, 1e-9, 1.5e-9, 9.99e-10, 2.37,
                             5e-324}) {
    // The values sit at digit-count boundaries, around 2^53, near the exponent switch and at the
    // smallest subnormal; the counted length must equal the built text's length.
    EXPECT_EQ(number_display_length(value), number_display_text(value).size()) << value;
    // Reading the length from the XML text must give the same as computing it from the value
    // alone.
    EXPECT_EQ(number_shown_length(value, number_xml_text(value)), number_shown_length(value)) << value;
  }
}

TEST(XlsxCellText, CharactersXmlCannotCarryAndEscapeLookalikesAreEscaped) {
  // Tab and line feed stay; other control characters become _xHHHH_, a CR included even before LF.
  // A literal that looks like an escape has its underscore written as _x005F_ so it reads back as
  // itself, while _x12_ with two digits is not such a lookalike. Of the last three-byte sequences,
  // the first two become _xFFFE_ and _xFFFF_ and the third stays.
  const struct {
    const char* text;
    const char* stored;
  } cases[] = {
      {"plain _x text", "plain _x text"},
      {"tab\tand\nline", "tab\tand\nline"},
      {"page\fbreak", "page_x000C_break"},
      {"a\r\nb", "a_x000D_\nb"},
      {"\x01\x1f", "_x0001__x001F_"},
      {"_x000D_", "_x005F_x000D_"},
      {"_x00e9_ and _x12_", "_x005F_x00e9_ and _x12_"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", "_xFFFE__xFFFF_\xEF\xBF\xBD"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ooxml_cell_text(c.text), c.stored) << c.text;
    // ooxml_cell_text_changes must agree with whether the stored text differs from the input.
    EXPECT_EQ(ooxml_cell_text_changes(c.text), std::string(c.text) != c.stored) << c.text;
  }
  // The length is given so the embedded NUL is kept; it is escaped like any other control
  // character.
  EXPECT_EQ(ooxml_cell_text(std::string("a\0b", 3)), "a_x0000_b");
  EXPECT_TRUE(ooxml_cell_text_changes(std::string("a\0b", 3)));
}

TEST(XlsxCellFormat, CellStyleKeysBecomeFormatProperties) {
  using nlohmann::json;
  // cell_format_key takes a pointer; a null pointer and an empty object both give a plain format.
  auto key = [](const json& style) { return cell_format_key(&style); };
  EXPECT_TRUE(key(json::object()).is_plain());
  EXPECT_TRUE(cell_format_key(nullptr).is_plain());

  // A size is read from a number or from text ending in px or pt, a doubled px included.
  for (const json& size : {json(14), json("14px"), json("14pt"), json("14pxpx"), json(14.0)}) {
    EXPECT_EQ(key({{"fontSize", size}}).font_size, 14.0) << size.dump();
  }
  // A blank before the unit, words, zero, negatives, 500, an overflowing number and a boolean all
  // leave the size unset.
  for (const json& size : {json("14 px"), json("big"), json(0), json(-3), json(500), json("1e999px"), json(true)}) {
    EXPECT_FALSE(key({{"fontSize", size}}).font_size.has_value()) << size.dump();
  }
  EXPECT_TRUE(key({{"border", "none"}}).thin_border);
  EXPECT_TRUE(key({{"borderBottom", nullptr}}).thin_border);
  EXPECT_FALSE(key({{"borderLeft", "1px solid"}, {"borderRight", "1px solid"}}).thin_border);
  // justify has no alignment of its own and falls back to Left.
  EXPECT_EQ(key({{"textAlign", "justify"}}).align, HorizontalAlign::Left);
  EXPECT_EQ(key({{"textAlign", "center"}}).align, HorizontalAlign::Center);
  EXPECT_EQ(key({{"textAlign", "right"}}).align, HorizontalAlign::Right);
  EXPECT_FALSE(key({{"backgroundColor", "transparent"}}).background_rgb.has_value());
  // A hex colour is read; transparent and a named colour leave the colour unset.
  EXPECT_EQ(key({{"backgroundColor", "#1e293b"}}).background_rgb, 0x1E293Bu);
  EXPECT_EQ(key({{"color", "#000000"}}).font_rgb, 0u);
  EXPECT_FALSE(key({{"color", "red"}}).font_rgb.has_value());
  // Bold comes only from the word bold, not from a numeric weight.
  EXPECT_FALSE(key({{"fontWeight", "700"}}).bold);
  EXPECT_TRUE(key({{"fontWeight", "bold"}, {"fontStyle", "italic"}}).italic);
  EXPECT_TRUE(key({{"strikethrough", true}}).strikethrough);
  // Strikethrough needs a JSON true; the text "true" doesn't count.
  EXPECT_FALSE(key({{"strikethrough", "true"}}).strikethrough);
  EXPECT_TRUE(key({{"textDecoration", "underline"}}).underline);
  // An empty font family gives no font name.
  EXPECT_FALSE(key({{"fontFamily", ""}}).font_name.has_value());
}

TEST(XlsxCellFormat, BatchStyleEntriesSetFillFontBoldItalicOnly) {
  using nlohmann::json;
  auto key = [](const json& style) { return xlsx_format_from_style(&style); };
  // The hex digits may follow an optional # and one optional +; short forms aren't expanded, so
  // #fff is 0x000FFF. Leading zeros may run past six digits while the value fits 24 bits, so
  // seventeen digits ending in FFFFFF read as 0xFFFFFF, but #1000000 and nine F's are refused, as
  // are blanks, a doubled # or +, a minus and non-hex text.
  const struct {
    const char* text;
    std::optional<std::uint32_t> rgb;
  } colours[] = {
      {"#ef4444", 0xEF4444},   {"ef4444", 0xEF4444}, {"#+ff", 0xFF},           {"+1", 1},
      {"#fff", 0x000FFF},      {"0", 0},             {"00000000000FFFFFF", 0xFFFFFF},
      {"#1000000", std::nullopt}, {"", std::nullopt},   {"#", std::nullopt},      {"#+", std::nullopt},
      {"transparent", std::nullopt}, {"red", std::nullopt}, {"rgb(1,2,3)", std::nullopt},
      {"##fff", std::nullopt}, {"#-1", std::nullopt}, {"++1", std::nullopt}, {" #fff", std::nullopt},
      {"#fff ", std::nullopt}, {"FFFFFFFFF", std::nullopt},
  };
  for (const auto& c : colours) {
    // Background and font colour follow the same rule.
    EXPECT_EQ(key({{"backgroundColor", c.text}}).background_rgb, c.rgb) << c.text;
    EXPECT_EQ(key({{"color", c.text}}).font_rgb, c.rgb) << c.text;
  }
  const CellFormatKey both = key({{"backgroundColor", "#ef4444"}, {"fontWeight", "bold"}, {"fontStyle", "italic"}});
  EXPECT_EQ(both.background_rgb, 0xEF4444u);
  EXPECT_TRUE(both.bold && both.italic);
  // Non-objects, weights and slants not spelled in lower case, a numeric colour, and sizes,
  // alignment and borders all leave the format plain, since only fill, font colour, bold and
  // italic are taken.
  for (const json& style : {json(nullptr), json("bold"), json::array({1}), json::object(),
                            json{{"fontWeight", "700"}}, json{{"fontWeight", "Bold"}}, json{{"fontStyle", "Italic"}},
                            json{{"color", 255}}, json{{"fontSize", 20}, {"textAlign", "right"}, {"border", "1px"}}}) {
    EXPECT_TRUE(key(style).is_plain()) << style.dump();
  }
}

TEST(XlsxStyleChange, PageStyleBecomesChangeOfCellFormat) {
  using nlohmann::json;
  // From a whole style, absent bold and italic come out false, the fill stays empty and alignment
  // Unset.
  const StyleChange empty = style_change_from_cell_style(json::object());
  EXPECT_EQ(empty.bold, false);
  EXPECT_EQ(empty.italic, false);
  EXPECT_FALSE(empty.fill_rgb.has_value());
  EXPECT_EQ(empty.align, HorizontalAlign::Unset);
  // A numeric weight is not bold here either.
  EXPECT_EQ(style_change_from_cell_style({{"fontWeight", "700"}}).bold, false);
  EXPECT_FALSE(style_change_from_cell_style({{"backgroundColor", "transparent"}}).fill_rgb.has_value());
  EXPECT_FALSE(style_change_from_cell_style({{"backgroundColor", "red"}}).fill_rgb.has_value());
  EXPECT_EQ(style_change_from_cell_style({{"backgroundColor", "#ff0000"}}).fill_rgb, 0xFF0000u);
  EXPECT_EQ(style_change_from_cell_style({{"textAlign", "justify"}}).align, HorizontalAlign::Left);
}

TEST(XlsxStyleChange, OnlyWhatThePageChangedOfTheShownStyleIsChanged) {
  using nlohmann::json;
  const json shown = {{"backgroundColor", "#00B050"}, {"color", "#FF0000"}, {"fontWeight", "bold"}};
  // Identical styles, empty ones included, change nothing.
  EXPECT_TRUE(style_change_between(shown, shown).changes_nothing());
  EXPECT_TRUE(style_change_between(json::object(), json::object()).changes_nothing());

  json italic = shown;
  italic["fontStyle"] = "italic";
  // Only the added italic is reported; bold, fill and font colour stay empty though the style
  // still has them.
  StyleChange change = style_change_between(shown, italic);
  EXPECT_EQ(change.italic, true);
  EXPECT_FALSE(change.bold || change.fill_rgb || change.font_rgb);

  json unbold = shown;
  unbold.erase("fontWeight");
  unbold["backgroundColor"] = "#ffff00";
  // Dropping fontWeight reports bold as false, a change to not bold, next to the new fill; what
  // stayed the same stays empty.
  change = style_change_between(shown, unbold);
  EXPECT_EQ(change.bold, false);
  EXPECT_EQ(change.fill_rgb, 0xFFFF00u);
  EXPECT_FALSE(change.font_rgb || change.italic);
  EXPECT_EQ(change.align, HorizontalAlign::Unset);

  // Alignment alone is reported; a font size does not count as a font change here.
  change = style_change_between(json::object(), {{"textAlign", "center"}, {"fontSize", 20}});
  EXPECT_EQ(change.align, HorizontalAlign::Center);
  EXPECT_FALSE(change.changes_font() || change.fill_rgb);
}

TEST(XlsxTableColumnRename, StructuredReferencesToTheColumnNameItAnew) {
  // The fields give the table, the old column name and the new one; the brackets in the new name
  // come out escaped with an apostrophe.
  const TableColumnRename rename{"Produce", "amount", "qty [kg]"};
  // Table and column names match without regard to case, and a bare [@amount] is renamed only
  // inside the table. Another table, a longer column name, a quoted text or sheet name, and a
  // special item like #Headers leave the formula unchanged, which comes back as nullopt.
  const struct {
    const char* formula;
    bool inside_table;
    const char* renamed;  // null: nothing changes
  } cases[] = {
      {"SUM(Produce[amount])", false, "SUM(Produce[qty '[kg']])"},
      {"SUM(produce[AMOUNT])*2", false, "SUM(produce[qty '[kg']])*2"},
      {"Produce[[#This Row],[amount]]", false, "Produce[[#This Row],[qty '[kg']]]"},
      {"SUM(Produce[[name]:[amount]])", false, "SUM(Produce[[name]:[qty '[kg']]])"},
      {"[@amount]*2", true, "[@qty '[kg']]*2"},
      {"[@amount]*2", false, nullptr},
      {"Produce[@[amount]]", false, "Produce[@[qty '[kg']]]"},
      {"SUM(Other[amount])", false, nullptr},
      {"SUM(Produce[amounts])", false, nullptr},
      {"\"Produce[amount]\"&'Produce[amount]'!A1", false, nullptr},
      {"Produce[#Headers]", false, nullptr},
  };
  for (const auto& c : cases) {
    const auto renamed = rename_table_column_references(c.formula, rename, c.inside_table);
    if (c.renamed == nullptr) {
      // An unchanged formula must give no text at all.
      EXPECT_FALSE(renamed.has_value()) << c.formula << " gave " << renamed.value_or("");
    } else {
      EXPECT_EQ(renamed.value_or("(unchanged)"), c.renamed) << c.formula;
    }
  }
  const TableColumnRename quoted{"T", "a'#b", "c"};
  // The old name's escaped spelling in the formula still matches its unescaped form.
  EXPECT_EQ(rename_table_column_references("T[a''#b]", quoted, false).value_or(""), "T[c]");
}

TEST(XlsxFormulaShift, RelativeReferencesMoveWithTheCell) {
  // Row and column parts move by the given counts unless marked with $, whole columns and rows
  // included. Text in quotes, quoted sheet names, function names such as LOG10, table references,
  // exponent numbers and defined names are not read as cells. Moving A1 one column left leaves the
  // sheet and gives #REF!.
  const struct {
    const char* formula;
    int rows, columns;
    const char* moved;
  } cases[] = {
      {"A1+B$2", 1, 1, "B2+C$2"},
      {"$A$1*2", 3, 3, "$A$1*2"},
      {"SUM(A:A)", 0, 1, "SUM(B:B)"},
      {"SUM($A:B)", 0, 1, "SUM($A:C)"},
      {"SUM(1:2)", 1, 0, "SUM(2:3)"},
      {"\"A1\"&A1", 1, 1, "\"A1\"&B2"},
      {"'My A1'!A1", 1, 1, "'My A1'!B2"},
      {"Sheet2!A1+LOG10(A1)", 1, 1, "Sheet2!B2+LOG10(B2)"},
      {"Table1[Col1]+A1", 1, 0, "Table1[Col1]+A2"},
      {"A1+1.5E3", 1, 0, "A2+1.5E3"},
      {"A1", 0, -1, "#REF!"},
      {"MyName+A1", 1, 0, "MyName+A2"},
      {"SUM($1:$2)+T1[Sales]", 1, 0, "SUM($1:$2)+T1[Sales]"},  // absolute rows; a table named like a cell
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shift_formula_references(c.formula, c.rows, c.columns), c.moved) << c.formula;
  }
}

TEST(XlsxCellAddress, ReadsAndWritesA1Addresses) {
  // Columns count from 1, so C is 3; $ marks are accepted.
  EXPECT_EQ(parse_cell_address("C5")->column, 3u);
  EXPECT_EQ(parse_cell_address("$AB$12")->row, 12u);
  // XFD1048576 is the last cell; one column or row beyond, or a missing row, is refused.
  EXPECT_EQ(parse_cell_address("XFD1048576")->column, 16384u);
  EXPECT_FALSE(parse_cell_address("XFE1").has_value());
  EXPECT_FALSE(parse_cell_address("A1048577").has_value());
  EXPECT_FALSE(parse_cell_address("A").has_value());
  // 28 is 26 for A to Z plus 2, giving AB.
  EXPECT_EQ(column_name(28), "AB");
  // The address is given row first: {5, 3} is row 5, column 3, C5.
  EXPECT_EQ(cell_address_text({5, 3}), "C5");
}

TEST(XlsxLimits, TextLengthCountsAsSpreadsheetsDo) {
  // Length is counted in UTF-16 units: a two-byte é is one, a four-byte emoji two.
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("\xC3\xA9"), 1u);          // é
  EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80"), 2u);  // an emoji: a surrogate pair
  // The limit is 32,767 units.
  EXPECT_TRUE(string_within_limit(std::string(32767, 'a')));
  EXPECT_FALSE(string_within_limit(std::string(32768, 'a')));
  std::string emoji;
  for (int i = 0; i < 16384; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_FALSE(string_within_limit(emoji));  // 32,768 units in 16,384 characters
  // Here rows and columns count from 0, so 1048575 and 16383 are the last cell and 1048576 or
  // 16384 is past it.
  EXPECT_TRUE(cell_within_limits(1048575, 16383));
  EXPECT_FALSE(cell_within_limits(1048576, 0));
  EXPECT_FALSE(cell_within_limits(0, 16384));
}

TEST(XlsxSheetName, NamesAWorksheetMayBear) {
  std::string emoji16;  // 16 characters, 32 UTF-16 units
  for (int i = 0; i < 16; ++i) emoji16 += "\xF0\x9F\x98\x80";
  const std::vector<std::string> taken = {"Data", "\xC3\x84pfel"};  // Äpfel
  // A name may hold up to 31 UTF-16 units: dropping the first four bytes of emoji16 leaves 15
  // emoji, 30 units. Brackets, colon, star, question mark, slashes, an apostrophe at either end, a
  // line break and history in any case are refused; an inner apostrophe is allowed.
  const struct {
    std::string name;
    bool usable;
  } cases[] = {
      {"Sales 2024", true},          {std::string(31, 'x'), true}, {std::string(32, 'x'), false},
      {emoji16.substr(4), true},     {emoji16, false},             {"", false},
      {"a[b", false},                {"a:b", false},               {"a*b", false},
      {"a?b", false},                {"a/b", false},               {"a\\b", false},
      {"'quoted", false},            {"quoted'", false},           {"it's", true},
      {"history", false},            {"History 2", true},          {"line\nbreak", false},
      {"DATA", false},               {"\xC3\xA4pfel", false},      // äpfel: taken without regard to case
  };
  for (const auto& c : cases) EXPECT_EQ(is_usable_worksheet_name(c.name, taken), c.usable) << c.name;
  // An unusable proposal falls back to Sheet and the given number.
  EXPECT_EQ(worksheet_name_for(taken, "a:b", 3), "Sheet3");
  // An empty proposal falls back the same way; as Sheet3 is taken, (2) is added.
  EXPECT_EQ(worksheet_name_for({"Sheet3"}, "", 3), "Sheet3 (2)");
}

// The rewrite's size refusals give megabytes: tenths below 10 MB, whole ones
// from there, and what is left of the budget only where it differs.
TEST(XlsxRefusalText, SizesAreGivenInMegabytes) {
  // A megabyte is 1,000,000 bytes, so 2,562,175 shows as 2.6. A size rounding to 0.0 without being
  // 0 is less than 0.1; 9,949,999 rounds to 9.9, while 9,950,000 would round to 10.0 and is shown
  // whole; thousands get a separator.
  const std::pair<std::uint64_t, const char*> sizes[] = {
      {0, "0.0 MB"},           {40'000, "less than 0.1 MB"}, {60'000, "0.1 MB"},      {2'562'175, "2.6 MB"},
      {9'949'999, "9.9 MB"},   {9'950'000, "10 MB"},          {94'558'409, "95 MB"}, {1'051'000'000, "1,051 MB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(megabytes_text(bytes), text) << bytes;
  // The arguments read as the XML's size, the bytes needed, the bytes left and the allowance; when
  // what is left shows the same as the allowance, 219,999,000 rounding to 220 included, only the
  // allowance is named.
  EXPECT_EQ(xml_tree_too_large_text(94'558'409, 230'000'000, 220'000'000, 220'000'000),
            "its 95 MB of XML would need about 230 MB to edit, more than the 220 MB allowed for this workbook");
  EXPECT_EQ(xml_tree_too_large_text(94'558'409, 230'000'000, 219'999'000, 220'000'000),
            "its 95 MB of XML would need about 230 MB to edit, more than the 220 MB allowed for this workbook");
  // With 80 MB left, both the rest and the allowance appear.
  EXPECT_EQ(xml_tree_too_large_text(94'558'409, 230'000'000, 80'000'000, 220'000'000),
            "its 95 MB of XML would need about 230 MB to edit, more than the 80 MB left of the 220 MB allowed for "
            "this workbook");
}

}  // namespace
}  // namespace qv::xlsx
