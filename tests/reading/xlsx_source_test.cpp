// Reading XLSX workbooks through read_source_rows: values, ranges, package
// layouts and damaged or hostile files.
#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "cell_value_printing.h"
#include "package_builder.h"
#include "reading/read_source_rows.h"
#include "reading/xlsx/xlsx_workbook.h"

namespace qv {
namespace {

using testing::integer;
using testing::Parts;
using testing::read_all;
using testing::SheetPart;
using testing::temp_path;
using testing::text;
using testing::workbook_parts;
using testing::write_file;
using testing::write_package;
using Row = std::vector<CellValue>;
// Stands for an empty cell in the expected rows.
const CellValue null = CellNull{};

// Four cell formats for the s attribute: index 0 is general, 1 is built-in number format 14, 2 is
// a custom yyyy-mm-dd code and 3 is a custom code whose letters sit inside quotes. The first test
// shows formats 1 and 2 turning a serial into date-time text, while format 3 leaves 2.5 a number.
const char* kDateStyles = R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/><numFmt numFmtId="165" formatCode="&quot;Day&quot; 0.00"/></numFmts>
<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>
<fills count="1"><fill><patternFill patternType="none"/></fill></fills>
<borders count="1"><border/></borders>
<cellXfs count="4"><xf numFmtId="0" fontId="0"/><xf numFmtId="14" fontId="0"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs>
</styleSheet>)";

// Writes the parts as a package at temp_path(name) and returns that path for read_all.
std::string package_at(const std::string& name, const Parts& parts) {
  const std::string path = temp_path(name);
  write_package(path, parts);
  return path;
}

TEST(XlsxSource, ReadsEveryKindOfValue) {
  // One row, A1 to S1, with one cell per case: shared-string indices 0 and 2 (index 1 is an empty
  // string left unused), a formula's cached text, rich-text runs joined with their preserved
  // trailing space while the rPh run is dropped, styled serials, a t="d" cell, error codes, an
  // exponent, a 20-digit integer past int64 and the int64 minimum.
  const std::string cells =
      R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>42</v></c><c r="C1"><v>1.5</v></c>)"
      R"(<c r="D1" t="b"><v>1</v></c><c r="E1" t="b"><v>0</v></c><c r="F1" t="e"><v>#DIV/0!</v></c>)"
      R"(<c r="G1" t="str"><f>A1&amp;"!"</f><v>hello!</v></c>)"
      R"(<c r="H1" t="inlineStr"><is><r><rPr><b/></rPr><t>Ri</t></r><r><t xml:space="preserve">ch </t></r><rPh><t>ignored</t></rPh></is></c>)"
      R"(<c r="I1" s="1"><v>45123</v></c><c r="J1" s="2"><v>45123.5</v></c><c r="K1" s="3"><v>2.5</v></c>)"
      R"(<c r="L1" t="d"><v>2024-01-02T03:04:05</v></c><c r="M1" t="e"><v>#GETTING_DATA</v></c>)"
      R"(<c r="N1" t="s"><v>2</v></c><c r="O1"><v>-7.0E-3</v></c><c r="P1"><v>12345678901234567890</v></c>)"
      R"(<c r="Q1" t="e"><v>#N/A</v></c><c r="R1"><v>-12</v></c><c r="S1"><v>-9223372036854775808</v></c></row>)";
  // The third shared string carries _x000D__x000A_ escapes and an entity, and the expected row
  // shows them read as \r\n and &.
  const std::string path =
      package_at("values.xlsx", workbook_parts({{"Values", cells}}, {"hello", "", "a_x000D__x000A_b &amp; c"}, kDateStyles));
  const auto outcome = read_all(path);
  ASSERT_TRUE(outcome.status.is_ok()) << outcome.status.message();
  ASSERT_EQ(outcome.rows.size(), 1u);
  EXPECT_EQ(outcome.sheets[0], "Values");
  // Whole values that fit in int64 stay integers (42, -12 and the minimum), while
  // 12345678901234567890 falls back to a double. #GETTING_DATA is reported as #DATA!, and the
  // serials with date styles come back as the text of the serial itself.
  const Row expected = {text("hello"), integer(42), 1.5, true, false, text("#DIV/0!"), text("hello!"), text("Rich "),
                        text("45123"), text("45123.5"), 2.5, text("2024-01-02T03:04:05"), text("#DATA!"),
                        text("a\r\nb & c"), -0.007, 12345678901234567890.0, text("#N/A"), integer(-12),
                        CellValue(std::numeric_limits<std::int64_t>::min())};
  EXPECT_EQ(outcome.rows[0], expected);
}

TEST(XlsxSource, RowsCoverTheUsedRangeOnly) {
  // Data in C5:D6 with an empty row inside a second sheet's range; styled
  // empty cells outside the values do not widen the range.
  const std::string corner = R"(<row r="3"><c r="A3" s="1"/></row><row r="5"><c r="C5"><v>1</v></c><c r="D5"><v>2</v></c></row>)"
                             R"(<row r="6"><c r="C6" t="inlineStr"><is><t>x</t></is></c><c r="E6" s="1"/></row>)";
  // Gap spans A1:B3 from its two values, so its empty row 2 is still handed out as two nulls.
  const std::string gap = R"(<row r="1"><c r="B1"><v>1</v></c></row><row r="3"><c r="A3"><v>3</v></c></row>)";
  const std::string path = package_at("ranges.xlsx", workbook_parts({{"Corner", corner}, {"Gap", gap}}, {}, kDateStyles));
  const auto outcome = read_all(path);
  ASSERT_TRUE(outcome.status.is_ok()) << outcome.status.message();
  // Corner's range is C5:D6, two rows of two, so the styled cells at A3 and E6 are left out and
  // C6's neighbour is null.
  const std::vector<Row> expected = {{integer(1), integer(2)}, {text("x"), null},
                                     {null, integer(1)},       {null, null},
                                     {integer(3), null}};
  EXPECT_EQ(outcome.rows, expected);
  // There is one sheet name per row, in the order the rows were handed out.
  EXPECT_EQ(outcome.sheets, (std::vector<std::string>{"Corner", "Corner", "Gap", "Gap", "Gap"}));
}

// A row without r follows the previous row, and a cell without r follows the previous cell. That
// gives rows 1 and 2, then B2 with the next cell at C2, then A4, so the range A1:C4 includes row
// 3, which is handed out empty.
TEST(XlsxSource, CellsWithoutReferencesFollowTheirNeighbours) {
  const std::string cells = R"(<row><c><v>1</v></c><c><v>2</v></c></row><row><c r="B2"><v>3</v></c><c><v>4</v></c></row>)"
                            R"(<row r="4"><c><v>5</v></c></row>)";
  const auto outcome = read_all(package_at("no_refs.xlsx", workbook_parts({{"S", cells}})));
  ASSERT_TRUE(outcome.status.is_ok()) << outcome.status.message();
  const std::vector<Row> expected = {{integer(1), integer(2), null}, {null, integer(3), integer(4)},
                                     {null, null, null},             {integer(5), null, null}};
  EXPECT_EQ(outcome.rows, expected);
}

// Rows arrive as 2 then 1, and B2 comes before A2, yet they come out in sheet order. B1 appears
// twice, and its later value 2 replaces 9.
TEST(XlsxSource, CellsOutOfOrderAreSortedAndTheLastOfTwoWins) {
  const std::string cells = R"(<row r="2"><c r="B2"><v>4</v></c><c r="A2"><v>3</v></c></row>)"
                            R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>9</v></c><c r="B1"><v>2</v></c></row>)";
  const auto outcome = read_all(package_at("order.xlsx", workbook_parts({{"S", cells}})));
  ASSERT_TRUE(outcome.status.is_ok()) << outcome.status.message();
  EXPECT_EQ(outcome.rows, (std::vector<Row>{{integer(1), integer(2)}, {integer(3), integer(4)}}));
}

// Empty has no cells and gives no row, while Hidden and VeryHidden are read like visible sheets.
TEST(XlsxSource, SheetsInWorkbookOrderHiddenIncludedEmptySkippedUnreadableNamed) {
  const SheetPart first{"First", R"(<row r="1"><c r="A1"><v>1</v></c></row>)"};
  const SheetPart hidden{"Hidden", R"(<row r="1"><c r="A1"><v>4</v></c></row>)", "hidden"};
  const auto outcome = read_all(package_at(
      "sheets.xlsx", workbook_parts({first, {"Empty", ""}, hidden,
                                     {"VeryHidden", R"(<row r="1"><c r="A1"><v>6</v></c></row>)", "veryHidden"}})));
  ASSERT_TRUE(outcome.status.is_ok()) << outcome.status.message();
  EXPECT_EQ(outcome.sheets, (std::vector<std::string>{"First", "Hidden", "VeryHidden"}));
  EXPECT_EQ(outcome.rows, (std::vector<Row>{{integer(1)}, {integer(4)}, {integer(6)}}));

  // A sheet that cannot be read ends the reading with a text that names it;
  // the rows of the sheets before it were handed out.
  const struct {
    SheetPart sheet;
    const char* message_start;
  } unreadable[] = {
      {{"Broken", R"(<row r="1"><c r="A1"><v>2</v></c></row><row r="2"><c r="A2"><v>3</v></row>)"},
       "Sheet \"Broken\" cannot be read: its data in the file is damaged or cut short (Xml error: "},
      {{"BadRef", R"(<row r="1"><c r="XFE1"><v>5</v></c></row>)"},
       "Sheet \"BadRef\" cannot be read: its data in the file is not valid (Invalid workbook: "},
  };
  // Broken leaves the A2 cell unclosed, which is an XML fault. BadRef names column XFE, one past
  // XFD, and fails as an invalid workbook rather than as XML.
  for (const auto& c : unreadable) {
    // Hidden comes after the unreadable sheet, so only First's row reaches the handler.
    const auto read = read_all(package_at("unreadable.xlsx", workbook_parts({first, c.sheet, hidden})));
    // An ok status yields an empty string here, so a read that wrongly succeeds fails the
    // comparison with both texts shown.
    EXPECT_EQ(read.status.is_ok() ? "" : read.status.message().substr(0, std::strlen(c.message_start)), c.message_start)
        << read.status.message();
    EXPECT_EQ(read.rows, (std::vector<Row>{{integer(1)}}));
  }
}

// Sheet A has two rows and B has one. The second argument to read_all makes its handler fail with
// "stop here", and that text comes back unchanged.
TEST(XlsxSource, HandlerFailureStopsEverySheet) {
  const std::string path = package_at(
      "stop.xlsx", workbook_parts({{"A", R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row>)"},
                                   {"B", R"(<row r="1"><c r="A1"><v>3</v></c></row>)"}}));
  const auto outcome = read_all(path, 2);
  EXPECT_EQ(outcome.status.message(), "stop here");
  // The count of two checks that reading did not go on into sheet B.
  EXPECT_EQ(outcome.rows.size(), 2u);
}

TEST(XlsxSource, FindsPartsByRelationshipsAbsoluteRelativeAndStrict) {
  // A strict-namespace workbook at a non-standard path, prefixed elements,
  // an absolute worksheet target and a part stored in other letter case.
  Parts parts = {
      {"[Content_Types].xml", "<Types/>"},
      {"_rels/.rels",
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r1" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument" Target="/book/main.xml"/></Relationships>)"},
      {"book/main.xml",
       R"(<x:workbook xmlns:x="http://purl.oclc.org/ooxml/spreadsheetml/main" xmlns:rel="http://purl.oclc.org/ooxml/officeDocument/relationships"><x:sheets><x:sheet name="Strict" sheetId="1" rel:id="a"/><x:sheet name="Second" sheetId="2" rel:id="b"/></x:sheets></x:workbook>)"},
      {"book/_rels/main.xml.rels",
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="a" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet" Target="/book/sheets/One.xml"/><Relationship Id="b" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet" Target="./sheets/../sheets/two.xml"/><Relationship Id="s" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/sharedStrings" Target="strings.xml"/></Relationships>)"},
      {"book/sheets/one.xml",
       R"(<x:worksheet xmlns:x="http://purl.oclc.org/ooxml/spreadsheetml/main"><x:sheetData><x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c></x:row></x:sheetData></x:worksheet>)"},
      {"book\\sheets\\two.xml",
       R"(<worksheet xmlns="http://purl.oclc.org/ooxml/spreadsheetml/main"><sheetData><row r="1"><c r="A1"><v>2</v></c></row></sheetData></worksheet>)"},
      {"book/strings.xml", R"(<sst xmlns="http://purl.oclc.org/ooxml/spreadsheetml/main"><si><t>strict text</t></si></sst>)"},
  };
  // The content types part is an empty <Types/>, so each part is reached through relationships.
  // The workbook has an absolute target, sheet a has an absolute target whose stored name differs
  // in case, sheet b has a ./ and ../ path stored with backslashes, and the strings are found
  // relative to book/.
  const auto outcome = read_all(package_at("strict.xlsx", parts));
  ASSERT_TRUE(outcome.status.is_ok()) << outcome.status.message();
  // Sheet names come from the prefixed x:sheet elements in workbook order, linked through the
  // prefixed rel:id attribute.
  EXPECT_EQ(outcome.sheets, (std::vector<std::string>{"Strict", "Second"}));
  EXPECT_EQ(outcome.rows, (std::vector<Row>{{text("strict text")}, {integer(2)}}));
}

TEST(XlsxSource, FalseDimensionDoesNotSetTheRange) {
  // The dimension element claims the whole grid up to XFD1048576, but the reader goes by the
  // single cell B2, so one row with one value comes back.
  const std::string part =
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="A1:XFD1048576"/>)"
      R"(<sheetData><row r="2"><c r="B2"><v>1</v></c></row></sheetData></worksheet>)";
  // The fourth SheetPart field is set because this text is a complete worksheet element rather
  // than rows alone.
  SheetPart sheet{"S", part, "", true};
  const auto outcome = read_all(package_at("dimension.xlsx", workbook_parts({sheet})));
  ASSERT_TRUE(outcome.status.is_ok()) << outcome.status.message();
  EXPECT_EQ(outcome.rows, (std::vector<Row>{{integer(1)}}));
}

TEST(XlsxSource, WorksheetInAnotherEncodingIsDecoded) {
  // A Latin-1 worksheet: "caf\xE9" is "café" once decoded.
  const std::string part = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet><sheetData><row r=\"1\">"
                           "<c r=\"A1\" t=\"inlineStr\"><is><t>caf\xE9</t></is></c></row></sheetData></worksheet>";
  const auto outcome = read_all(package_at("latin1.xlsx", workbook_parts({SheetPart{"S", part, "", true}})));
  ASSERT_TRUE(outcome.status.is_ok()) << outcome.status.message();
  // The expected bytes are the same text re-encoded as UTF-8.
  EXPECT_EQ(outcome.rows, (std::vector<Row>{{text("caf\xC3\xA9")}}));
}

TEST(XlsxSource, InvalidTextMakesTheSheetOrTheWorkbookUnreadable) {
  // Invalid UTF-8 or a control character in a worksheet makes that sheet
  // unreadable; in the shared strings, the workbook.
  for (const char* text : {"a\xFF", "a\x02"}) {
    // Good comes first and is handed out, while Bad's inline string holds the invalid byte or
    // control character.
    const auto sheets = read_all(package_at(
        "bad_text.xlsx", workbook_parts({{"Good", R"(<row r="1"><c r="A1"><v>1</v></c></row>)"},
                                         {"Bad", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                                     std::string(text) + "</t></is></c></row>"}})));
    EXPECT_EQ(sheets.status.message().rfind("Sheet \"Bad\" cannot be read: ", 0), 0u) << sheets.status.message();
    EXPECT_EQ(sheets.sheets, (std::vector<std::string>{"Good"}));
  }
  // In the shared strings, the same fault fails the whole read with a plain Xml error and no sheet
  // name in front.
  const auto strings = read_all(package_at(
      "bad_strings.xlsx", workbook_parts({{"S", R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"}}, {"x\xFF"})));
  EXPECT_EQ(strings.status.message().rfind("Xml error: ", 0), 0u) << strings.status.message();
}

// The file name ends in capitals with the older extension, but the bytes are a zip package and are
// read as one.
TEST(XlsxSource, XlsExtensionReadsAPackage) {
  const auto outcome = read_all(package_at("package.XLS", workbook_parts({{"S", R"(<row r="1"><c r="A1"><v>1</v></c></row>)"}})));
  ASSERT_TRUE(outcome.status.is_ok()) << outcome.status.message();
  EXPECT_EQ(outcome.rows.size(), 1u);
}

// Eight leading bytes are padded with zeros to 4096. With encrypted set, a name stored with a zero
// byte after each character is written at offset 1024; sizeof name is 33, and the - 1 leaves out
// the literal's closing zero, so 32 bytes are written.
std::string compound_document(bool encrypted) {
  std::string bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  bytes.resize(4096, '\0');
  if (encrypted) {
    const char name[] = "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0";
    bytes.replace(1024, sizeof name - 1, name, sizeof name - 1);
  }
  return bytes;
}

// Reads the bytes of a sound package so that a copy cut to half its length can serve as a
// truncated file.
TEST(XlsxSource, FilesThatAreNoPackageFailWithTheReadersText) {
  const std::string good = package_at("whole.xlsx", workbook_parts({{"S", R"(<row r="1"><c r="A1"><v>1</v></c></row>)"}}));
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  const struct {
    const char* name;
    std::string bytes;
    const char* message_start;
  } cases[] = {
      {"text.xlsx", "just, some, text\n", "Zip error: "},
      {"empty.xlsx", "", "Zip error: "},
      {"old.xls", compound_document(false), "Zip error: "},
      {"locked.xlsx", compound_document(true), "Workbook is password protected"},
      {"truncated.xlsx", bytes.substr(0, bytes.size() / 2), "Zip error: "},
  };
  // Each case fails before any row. The text, empty and half-cut files give zip errors, as does
  // the plain compound header, while the header carrying the encrypted name gives the password
  // message instead.
  for (const auto& c : cases) {
    const std::string path = temp_path(c.name);
    write_file(path, c.bytes);
    const auto outcome = read_all(path);
    ASSERT_FALSE(outcome.status.is_ok()) << c.name;
    EXPECT_EQ(outcome.status.message().rfind(c.message_start, 0), 0u) << c.name << ": " << outcome.status.message();
    EXPECT_TRUE(outcome.rows.empty());
  }
  // A missing file reports the operating system's error text along with its code.
  EXPECT_EQ(read_all(temp_path("absent.xlsx")).status.message(), "I/O error: No such file or directory (os error 2)");
}

TEST(XlsxSource, ADamagedPartIsNamedInTheFailure) {
  // A corrupted byte inside a deflated worksheet: the CRC or the inflater catches it.
  Parts parts = workbook_parts({{"S", R"(<row r="1"><c r="A1"><v>1</v></c></row>)"}});
  const std::string path = package_at("corrupt.xlsx", parts);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The first occurrence of the name is in the part's local header, which comes before its data,
  // while the central directory's copy comes later.
  const std::size_t sheet_at = bytes.find("xl/worksheets/sheet1.xml");
  ASSERT_NE(sheet_at, std::string::npos);
  // 24 is the length of "xl/worksheets/sheet1.xml".
  bytes[sheet_at + 24 + 12] ^= 0x55;  // a byte of the deflated data after the local header's name
  file.seekp(0);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  const auto outcome = read_all(path);
  EXPECT_EQ(outcome.status.message().rfind("Sheet \"S\" cannot be read: its data in the file is damaged (Zip error: ", 0), 0u)
      << outcome.status.message();
  // S is the only sheet, so no row comes out.
  EXPECT_TRUE(outcome.rows.empty());
}

TEST(XlsxSource, InflatedPartsAreCheckedAgainstTheStatedCrcAndSize) {
  // The deflate stream is intact but the archive states another CRC or size
  // (in the local header and the central directory alike). A small sheet is
  // inflated as it is parsed; a large one ahead of the parse, on another thread.
  struct Case {
    const char* name;
    std::size_t local_offset, central_offset;  // of the field after each record's signature
    const char* message;
  };
  // Counting from each record's first byte, the ZIP format puts the CRC-32 at 14 in a local header
  // and 16 in a central one, and the uncompressed size at 22 and 24. Flipping one bit there
  // changes the stated value but not the data.
  const Case cases[] = {
      {"crc.xlsx", 14, 16, "Zip error: CRC error in xl/worksheets/sheet1.xml"},
      {"size.xlsx", 22, 24, "Zip error: Unexpected length of data in xl/worksheets/sheet1.xml"},
  };
  std::string large_rows;
  // Rows are added until the text reaches at least 10u << 20, which is 10,485,760 bytes.
  for (int row = 1; large_rows.size() < (10u << 20); ++row) {
    const std::string r = std::to_string(row);
    large_rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + r + "</v></c></row>";
  }
  for (const std::string& rows : {std::string(R"(<row r="1"><c r="A1"><v>1</v></c></row>)"), large_rows}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(rows.size());
      const std::string path = package_at(c.name, workbook_parts({{"S", rows}}));
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      const std::string name = "xl/worksheets/sheet1.xml";
      // A file name starts 30 bytes into a local header and 46 bytes into a central one, so
      // name_at points at the name to compare.
      for (const auto& [signature, offset, name_at] :
           {std::tuple{std::string("PK\x03\x04"), c.local_offset, std::size_t{30}},
            std::tuple{std::string("PK\x01\x02"), c.central_offset, std::size_t{46}}}) {
        // Every occurrence of the signature is tried, but only records naming the sheet part are
        // changed, so the workbook and the other parts stay readable.
        for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
          if (bytes.compare(at + name_at, name.size(), name) == 0) bytes[at + offset] ^= 0x01;
        }
      }
      file.seekp(0);
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      file.close();
      // The workbook is opened and sheet 0 scanned directly, so the scan's own message is compared
      // whole, without the sheet prefix that read_all's messages carry.
      auto workbook = XlsxWorkbook::open(path);
      ASSERT_TRUE(workbook) << workbook.message();
      // The sink drops every style and cell, since only the status of the scan is checked.
      struct Ignore : SheetCellSink {
        void column_style(std::uint32_t, std::uint32_t, std::uint32_t) override {}
        void row_style(std::uint32_t, std::uint32_t) override {}
        void cell(const ScannedCell&) override {}
      } sink;
      EXPECT_EQ(workbook.value()->scan(0, sink).message(), c.message) << c.name;
    }
  }
}

// Nested entities are declared in a DOCTYPE inside the shared strings, and the refusal names the
// declaration and the part.
TEST(XlsxSource, DoctypeAndEntitiesAreRefused) {
  const std::string laughs =
      R"(<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)"
      R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>&b;</t></si></sst>)";
  Parts in_strings = workbook_parts({{"S", R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"}}, {"x"});
  for (auto& [name, content] : in_strings) {
    if (name == "xl/sharedStrings.xml") content = laughs;
  }
  const auto strings = read_all(package_at("laughs.xlsx", in_strings));
  EXPECT_EQ(strings.status.message().rfind("Xml error: document type declarations are not allowed in xl/sharedStrings.xml", 0), 0u)
      << strings.status.message();

  // An external DOCTYPE in the second sheet fails only that sheet, and T, read first, still gives
  // its row.
  SheetPart sheet{"S", R"(<!DOCTYPE worksheet SYSTEM "file:///etc/passwd"><worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>)", "", true};
  const auto in_sheet = read_all(package_at("doctype_sheet.xlsx", workbook_parts({{"T", R"(<row r="1"><c r="A1"><v>2</v></c></row>)"}, sheet})));
  EXPECT_EQ(in_sheet.status.message().rfind("Sheet \"S\" cannot be read: its data in the file is damaged or cut short "
                                            "(Xml error: document type declarations are not allowed", 0), 0u)
      << in_sheet.status.message();
  EXPECT_EQ(in_sheet.rows, (std::vector<Row>{{integer(2)}}));
}

TEST(XlsxSource, DeepNestingIsRefused) {
  // Elements nested a million deep: refused before any parser stack grows with them.
  std::string deep;
  // Builds a million opening tags with no closing ones.
  for (int i = 0; i < 1000000; ++i) deep += "<r>";
  Parts strings = workbook_parts({{"S", R"(<row r="1"><c r="A1"><v>1</v></c></row>)"}}, {"x"});
  for (auto& [name, content] : strings) {
    // Replaces the shared strings part with the deep text inside an si element.
    if (name == "xl/sharedStrings.xml") content = "<sst><si>" + deep + "</si></sst>";
  }
  const auto in_strings = read_all(package_at("deep_strings.xlsx", strings));
  EXPECT_EQ(in_strings.status.message().rfind("Xml error: elements nested too deeply in xl/sharedStrings.xml", 0), 0u)
      << in_strings.status.message();

  // Deep is the second sheet, so the message names sheet2.xml, and Flat is still read.
  const auto in_sheet = read_all(package_at(
      "deep_sheet.xlsx", workbook_parts({{"Flat", R"(<row r="1"><c r="A1"><v>2</v></c></row>)"},
                                         {"Deep", R"(<row r="1"><c r="A1"><v>1</v></c></row>)" + deep}})));
  EXPECT_EQ(in_sheet.status.message().rfind("Sheet \"Deep\" cannot be read: its data in the file is damaged or cut short "
                                            "(Xml error: elements nested too deeply in xl/worksheets/sheet2.xml", 0), 0u)
      << in_sheet.status.message();
  EXPECT_EQ(in_sheet.sheets, (std::vector<std::string>{"Flat"}));
}

TEST(XlsxSource, OversizedStylesPartIsDroppedAndValuesStillRead) {
  // 70 MB of blanks in the styles part (a few hundred kB deflated): past the
  // styles limit, so dates are not told, but the values read.
  std::string styles = R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cellXfs><xf numFmtId="14"/></cellXfs>)";
  // 70u << 20 is 73,400,320 blanks.
  styles += std::string(70u << 20, ' ');
  styles += "</styleSheet>";
  // The cell's s=0 points at an xf with number format 14. If the styles had been kept, 45000 would
  // read as date text, as the styled serials do in the first test, so an integer 45000 shows the
  // part was dropped.
  const auto outcome = read_all(package_at("bomb.xlsx", workbook_parts({{"S", R"(<row r="1"><c r="A1" s="0"><v>45000</v></c></row>)"}}, {}, styles)));
  ASSERT_TRUE(outcome.status.is_ok()) << outcome.status.message();
  EXPECT_EQ(outcome.rows, (std::vector<Row>{{integer(45000)}}));
}

TEST(XlsxSource, LargeSheetReadsBackThroughTheTemporaryLog) {
  // About 45 MB of cell texts: more than the cell log keeps in memory, so the
  // rows come back from its temporary file.
  std::string cells;
  const int rows = 2000, columns = 3;
  // Each text is 22,000 repeats of one letter chosen by r % 26, followed by r's digits, so every
  // row's text is distinct. Across 2000 rows this comes to about 44 MB.
  auto long_text = [](int r) { return std::string(22000, static_cast<char>('a' + r % 26)) + std::to_string(r); };
  for (int r = 1; r <= rows; ++r) {
    cells += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) + "</v></c><c t=\"inlineStr\"><is><t>" +
             long_text(r) + "</t></is></c><c><v>" + std::to_string(r) + ".5</v></c></row>";
  }
  const std::string path = package_at("large.xlsx", workbook_parts({{"Big", cells}}));
  std::int64_t count = 0;
  bool values_ok = true;
  // read_source_rows hands over each row with its sheet name, which is ignored here, and count
  // doubles as the expected row number.
  const Status status = read_source_rows(path, [&](std::string_view, const Row& row) {
    ++count;
    // values_ok stays false after the first mismatch, so one flag covers all 2000 rows: column A
    // holds the integer row number, B the long text and C the row number plus 0.5.
    values_ok = values_ok && row.size() == static_cast<std::size_t>(columns) && row[0] == CellValue(count) &&
                row[1] == CellValue(long_text(static_cast<int>(count))) && row[2] == CellValue(count + 0.5);
    return Status::ok();
  });
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_EQ(count, rows);
  EXPECT_TRUE(values_ok);
}

}  // namespace
}  // namespace qv
