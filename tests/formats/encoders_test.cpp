// The per-format encoders on their own: quoting, escapes, CSS, RTF geometry
// and Unicode escapes, SQL names and literals, vCards, the ODS content part.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "formats/delimited_text.h"
#include "formats/html_text.h"
#include "formats/json_text.h"
#include "formats/markdown_text.h"
#include "formats/markup_text.h"
#include "formats/ods_content.h"
#include "formats/rtf_text.h"
#include "formats/sql_text.h"
#include "formats/vcard_text.h"

namespace qv {
namespace {

using nlohmann::json;

// Appends to an empty string, so the test sees the whole record including its closing newline.
std::string record(const std::vector<std::string>& fields, char delimiter) {
  std::string out;
  append_delimited_record(out, fields, delimiter);
  return out;
}

TEST(DelimitedRecord, QuotesOnlyWhereNeeded) {
  struct Case {
    std::vector<std::string> fields;
    char delimiter;
    std::string expected;
  };
  // A field is quoted when it holds the delimiter, a quote, \n or \r, and quotes inside it are
  // doubled. A tab or a space is special only when it is the delimiter. A record with no fields,
  // or with one empty field, is written as "" so its line is not blank, while two empty fields
  // give just ",".
  const std::vector<Case> cases = {
      {{"Ann", "Oslo", "42"}, ',', "Ann,Oslo,42\n"},
      {{"a,b", "c"}, ',', "\"a,b\",c\n"},
      {{"a\"b"}, ',', "\"a\"\"b\"\n"},
      {{"two\nlines", "cr\r"}, ',', "\"two\nlines\",\"cr\r\"\n"},
      {{"New York", "5"}, ' ', "\"New York\" 5\n"},
      {{"New York", "5"}, ',', "New York,5\n"},
      {{"a\tb", "c"}, '\t', "\"a\tb\"\tc\n"},
      {{"a\tb"}, ',', "a\tb\n"},
      {{}, ',', "\"\"\n"},
      {{""}, ',', "\"\"\n"},
      {{"", ""}, ',', ",\n"},
      {{"\"\""}, ',', "\"\"\"\"\"\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(record(c.fields, c.delimiter), c.expected) << c.expected;
}

TEST(JsonText, StringArraysEscapeAsRfc8259) {
  std::string out;
  append_json_string_array(out, {"a\"b\\c", "\b\f\n\r\t", std::string("\x01", 1), "/é😀"});
  EXPECT_EQ(out, R"(["a\"b\\c","\b\f\n\r\t","\u0001","/é😀"])");
  out.clear();
  append_json_string_array(out, {});
  EXPECT_EQ(out, "[]");
}

TEST(MarkupText, EscapesAndDropsWhatXmlForbids) {
  struct Case {
    std::string text;
    MarkupEscapes escapes;
    std::string expected;
  };
  // With the default flags, &, < and > are escaped and quotes are kept; all three flags on also
  // escapes quotes. {false,true,false} escapes only the angle brackets. Control characters other
  // than tab and LF are dropped, CR becomes &#13;, U+FFFE and U+FFFF are dropped, and a stray 0xFF
  // byte becomes U+FFFD (EF BF BD).
  const std::vector<Case> cases = {
      {"a<b&c>", {}, "a&lt;b&amp;c&gt;"},
      {"&lt;", {}, "&amp;lt;"},
      {"say \"hi\"", {}, "say \"hi\""},
      {"say \"hi\"", {true, true, true}, "say &quot;hi&quot;"},
      {"R&D <x>", {false, true, false}, "R&D &lt;x&gt;"},
      {"a\x01\x08\x0B\x0C\x1F" "b\t\n\rc", {}, "ab\t\n&#13;c"},
      {std::string("nul\0end", 7), {}, "nulend"},
      {"\xEF\xBF\xBE\xEF\xBF\xBFok", {}, "ok"},
      {"bad \xFF byte", {}, "bad \xEF\xBF\xBD byte"},
      {"Zürich 日本 😀", {}, "Zürich 日本 😀"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_markup_text(out, c.text, c.escapes);
    EXPECT_EQ(out, c.expected) << c.expected;
  }
}

TEST(HtmlText, PageHeadIsTheFixedFiveLines) {
  // 323 is the byte length of the fixed head, so any change to its CSS changes this count.
  EXPECT_EQ(kHtmlPageHead.size(), 323u);
  EXPECT_TRUE(kHtmlPageHead.starts_with("<!DOCTYPE html>\n<html>\n<head><meta charset=\"UTF-8\">\n<style>"));
  EXPECT_TRUE(kHtmlPageHead.ends_with("</style></head>\n<body>\n"));
}

TEST(HtmlText, CellCssInFixedOrder) {
  struct Case {
    json style;
    std::string expected;
  };
  // The output order is fixed whatever the input order: background-color, color, font-weight,
  // font-style, font-size, font-family, text-decoration, text-align. A "transparent" background is
  // dropped. The keys border, borderTop and borderBottom give one border rule when present, even
  // if null, while borderLeft and borderRight give none. A numeric fontSize gets "px" and a whole
  // double prints as an integer; a string is used as it stands. Values of the wrong type and
  // styles that are not objects give nothing.
  const std::vector<Case> cases = {
      {json{{"backgroundColor", "transparent"}, {"color", "#ff0000"}, {"fontWeight", "bold"}},
       "color:#ff0000;font-weight:bold;"},
      {json{{"border", "x"}, {"borderTop", "y"}}, "border:1px solid #000;"},
      {json{{"borderBottom", nullptr}}, "border:1px solid #000;"},
      {json{{"borderLeft", "x"}, {"borderRight", "x"}, {"strikethrough", true}}, ""},
      {json{{"fontSize", 12}}, "font-size:12px;"},
      {json{{"fontSize", 12.0}}, "font-size:12px;"},
      {json{{"fontSize", 10.5}}, "font-size:10.5px;"},
      {json{{"fontSize", "12px"}}, "font-size:12px;"},
      {json{{"fontSize", true}, {"color", 5}, {"fontWeight", nullptr}}, ""},
      {json{{"textAlign", "right"},
            {"textDecoration", "underline"},
            {"fontFamily", "Arial"},
            {"fontSize", 9},
            {"fontStyle", "italic"},
            {"fontWeight", "bold"},
            {"color", "#000000"},
            {"backgroundColor", "#ffff00"}},
       "background-color:#ffff00;color:#000000;font-weight:bold;font-style:italic;font-size:9px;"
       "font-family:Arial;text-decoration:underline;text-align:right;"},
      {json::array(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(build_cell_css(c.style), c.expected) << c.style.dump();
}

TEST(MarkdownText, RowsAndSeparator) {
  std::string out;
  append_markdown_row(out, {"a", "b"});
  append_markdown_separator(out, 2);
  // A row with no cells and a separator of width 0 both give "|  |", so an empty table still has
  // the shape of one empty column.
  append_markdown_row(out, {});
  append_markdown_separator(out, 0);
  EXPECT_EQ(out, "| a | b |\n| --- | --- |\n|  |\n|  |\n");
}

TEST(MarkdownText, NoCellAddsAColumnOrEndsItsRowOrBecomesMarkup) {
  std::string out;
  // A pipe becomes \| and a backslash is doubled first, so "a\|b" becomes "a\\\|b". Each of \n,
  // \r\n and \r becomes <br>. '<' and '&' are escaped while '>' is kept, and the characters * _ `
  // [ ] get a backslash.
  append_markdown_row(out, {"b|c", "one\ntwo\r\nthree\rfour", "a\\|b <i>&amp;", "*x* _y_ `z` [l]"});
  EXPECT_EQ(out,
            "| b\\|c | one<br>two<br>three<br>four | a\\\\\\|b &lt;i>&amp;amp; | \\*x\\* \\_y\\_ \\`z\\` \\[l\\] |\n");
}

TEST(RtfText, EscapesControlCharactersAndUnicode) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a\\b{c}", "a\\\\b\\{c\\}"},
      {"é", "\\u233?"},
      {"日本", "\\u26085?\\u26412?"},
      {"\xEF\xBF\xBD", "\\u-3?"},
      {"😀", "\\u-10179?\\u-8704?"},
      {"one\ntwo\r\nthree\rfour", "one\\line two\\line three\\line four"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_rtf_text(out, c.text);
    EXPECT_EQ(out, c.expected) << c.expected;
  }
}

TEST(RtfText, CellEdgesSpanAtMostNineThousandTwips) {
  // The width is 9000 divided by the cell count with integer division, and 0 cells counts as one:
  // 9000/7 = 1285, while 9001 cells gives 0.
  EXPECT_EQ(rtf_cell_width(0), 9000u);
  EXPECT_EQ(rtf_cell_width(3), 3000u);
  EXPECT_EQ(rtf_cell_width(7), 1285u);
  EXPECT_EQ(rtf_cell_width(9000), 1u);
  EXPECT_EQ(rtf_cell_width(9001), 0u);

  std::string out;
  // The \cellx edges add up across the row (4500, then 9000). The two flags on "x" wrap its text
  // in \b \i ... \i0\b0, and a row with no cells still writes \trowd, an empty edge line and \row.
  append_rtf_row(out, {{"x", true, true}, {"y", false, false}});
  const std::string border = "\\clbrdrt\\brdrs\\brdrw10 \\clbrdrb\\brdrs\\brdrw10 \\clbrdrl\\brdrs\\brdrw10 "
                             "\\clbrdrr\\brdrs\\brdrw10 \\cellx";
  EXPECT_EQ(out, "\\trowd\n" + border + "4500 " + border + "9000 \n" +
                     "\\pard\\intbl \\b \\i x\\i0\\b0 \\cell\n\\pard\\intbl y \\cell\n\\row\n");
  out.clear();
  append_rtf_row(out, {});
  EXPECT_EQ(out, "\\trowd\n\n\\row\n");
}

TEST(SqlText, TableNamesArePlainIdentifiers) {
  struct Case {
    std::string sheet;
    std::string expected;
  };
  // Characters that are not letters, digits or '_' become '_', and non-ASCII letters are kept. The
  // result is double-quoted when it starts with a digit or matches a keyword in any case ("Order",
  // "select"); "Orders" is not a keyword. An empty name gives "_".
  const std::vector<Case> cases = {
      {"Sales Q1-2024", "Sales_Q1_2024"},
      {"a;b(c)", "a_b_c_"},
      {"x'); DROP TABLE t; --", "x____DROP_TABLE_t____"},
      {"Straße 日本", "Straße_日本"},
      {"\"quoted\"", "_quoted_"},
      {"2024 Sales", "\"2024_Sales\""},
      {"Order", "\"Order\""},
      {"select", "\"select\""},
      {"Orders", "Orders"},
      {"", "_"},
      {"_tmp", "_tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(sql_table_name(c.sheet), c.expected) << c.sheet;
}

TEST(SqlText, ValuesAreTextLiterals) {
  // Single quotes are doubled and NUL bytes are removed, so the text of a value stays inside one
  // literal. An insert with no values writes nothing.
  EXPECT_EQ(sql_quote_values({"O'Brien", "", "it's 'x'", std::string("a\0b", 3)}),
            (std::vector<std::string>{"'O''Brien'", "''", "'it''s ''x'''", "'ab'"}));
  std::string out;
  append_sql_insert(out, "t", {"a", "x'); DROP TABLE t; --"});
  append_sql_insert(out, "t", {});
  EXPECT_EQ(out, "INSERT INTO t VALUES ('a', 'x''); DROP TABLE t; --');\n");
}

TEST(VcardText, FirstCellNamesTheCard) {
  std::string out;
  // The row with no cells writes no card. The first cell is the FN line, and each later cell
  // becomes a NOTE labelled Col1, Col2 and so on.
  append_vcard(out, {"Ann", "555", "x"});
  append_vcard(out, {});
  append_vcard(out, {"Bob"});
  EXPECT_EQ(out,
            "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nNOTE:Col1: 555\nNOTE:Col2: x\nEND:VCARD\n"
            "BEGIN:VCARD\nVERSION:3.0\nFN:Bob\nEND:VCARD\n");
}

TEST(VcardText, NoValueEndsItsCard) {
  std::string out;
  // Every line break becomes \n and a backslash is doubled, so the END:VCARD inside the name stays
  // on the FN line. In notes, commas and semicolons are also backslash-escaped.
  append_vcard(out, {"Ann\nEND:VCARD\nBEGIN:VCARD", "C:\\temp\\n", "a\r\nb\rc, d; e"});
  EXPECT_EQ(out,
            "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\\nEND:VCARD\\nBEGIN:VCARD\n"
            "NOTE:Col1: C:\\\\temp\\\\n\nNOTE:Col2: a\\nb\\nc\\, d\\; e\nEND:VCARD\n");
}

// The builder holds a large table in pieces; what it hands over is exactly
// the streaming writer's part for the same rows and column count.
TEST(OdsContent, BuilderHandsOverTheWritersPartPieceByPiece) {
  std::string streamed;
  OdsContentWriter writer(streamed);
  OdsContentBuilder builder;
  const struct {
    const char* name;
    int rows;
    std::size_t widest;
  } tables[] = {{"Exported Data", 40000, 3}, {"Empty", 0, 0}, {"Short", 2, 3}};
  for (const auto& table : tables) {
    writer.begin_table(table.name, table.widest);
    builder.begin_table(table.name);
    for (int r = 0; r < table.rows; ++r) {
      // Row by row on both, as the exports call them.
      writer.begin_row();
      builder.begin_row();
      // Rows 3, 10, 17 and so on get no cells, and every fifth row adds a boolean, so both empty
      // rows and changing widths are covered.
      if (r % 7 != 3) {
        // Both targets get the same calls through the OdsRowWriter interface, so any difference in
        // the output comes from the two classes themselves.
        for (OdsRowWriter* content : {static_cast<OdsRowWriter*>(&writer), static_cast<OdsRowWriter*>(&builder)}) {
          content->add_number_cell(r * 1.5);
          content->add_text_cell("text & <" + std::to_string(r) + ">\nline");
          if (r % 5 == 0) content->add_boolean_cell(r % 2 == 0);
        }
      }
      writer.end_row();
      builder.end_row();
    }
    writer.end_table();
    builder.end_table();
  }
  writer.finish();
  std::string built;
  std::size_t pieces = 0;
  // The builder hands its part over through the callback one piece at a time, and the pieces
  // joined together must equal the streamed text byte for byte.
  ASSERT_TRUE(builder.finish([&](std::string_view xml) {
    built.append(xml);
    ++pieces;
    return Status::ok();
  }));
  EXPECT_EQ(built, streamed);
  EXPECT_GT(pieces, 3u);

  // The first failed write is the answer, and nothing more is handed over.
  OdsContentBuilder failing;
  failing.begin_table("T");
  failing.end_table();
  std::size_t calls = 0;
  // The callback fails on its first call; finish returns that status and makes no further calls.
  const Status failed = failing.finish([&](std::string_view) {
    ++calls;
    return Status::failure("disk full");
  });
  EXPECT_EQ(failed.message(), "disk full");
  EXPECT_EQ(calls, 1u);
}

}  // namespace
}  // namespace qv
