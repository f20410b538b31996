// A worksheet parsed in pieces on several threads against the same part
// parsed in one go (and against expat): the same cells, formats and row
// formats in the same order, and the same failure texts, however the part is
// cut. The rows' fast path against the tokenizer and handler, piece by piece:
// what it reads it reads alike, and what it declines is read as before.
#include "reading/xlsx/sheet_pieces.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "package_builder.h"
#include "reading/xlsx/sheet_handler.h"
#include "reading/xlsx/sheet_rows_fast_path.h"
#include "reading/xlsx/xlsx_workbook.h"
#include "sheet_cell_recorder.h"
#include "sheet_piece_reads.h"

namespace qv {
namespace {

using testing::PieceRead;
using testing::read_piece_by_tokenizer;
using testing::read_piece_fast;
using testing::SheetCellRecorder;

// Three cell formats for the sheets below: format 0, format 1 on built-in number format 14, and
// format 2 on the custom format 164 declared here. Rows and cells with s="1" or s="2" refer to
// these, while shapes with s="99" or s="x" refer past or outside the table.
const char* kStyles =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/></numFmts>)"
    R"(<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/></cellXfs></styleSheet>)";

// A workbook whose shared strings and formats the sheets below refer to.
const XlsxWorkbook& tables() {
  // Built once, on first use, and shared by every test in the file, so that the one-go scan,
  // expat, the pieces, the fast path and the tokenizer all resolve shared strings and formats
  // against the same tables and their traces can be compared as text.
  static std::unique_ptr<XlsxWorkbook> workbook = [] {
    const std::string path = testing::temp_path("tables.xlsx");
    // The one sheet only makes the package valid. The four shared strings take indices 0 to 3,
    // index 2 being the empty text, so a cell that refers to index 4, 9, -1 or x refers past the
    // table.
    testing::write_package(path, testing::workbook_parts({{"S", "<row r=\"1\"><c><v>1</v></c></row>"}},
                                                         {"zero", "one", "", "three &amp; more"}, kStyles));
    return XlsxWorkbook::open(path).take();
  }();
  return *workbook;
}

// One read's outcome as two texts: the recorder's trace, and "ok" or the failure message. The
// defaulted equality lets a test compare two reads as one value.
struct Scanned {
  std::string trace;
  std::string status;
  bool operator==(const Scanned&) const = default;
};

// Hands out consecutive slices of `xml`, each at most `size` bytes, moving `at` on by each slice.
// For a 10-byte text and a size of 4, that gives 4, 4 and 2 bytes, then empty slices. `at` is
// taken by reference, so the caller's variable must outlive the source; each caller keeps it on
// its stack for the length of the scan.
XmlBlockSource blocks_of(std::string_view xml, std::size_t size, std::size_t& at) {
  return [xml, size, &at]() -> Result<std::pair<const char*, std::size_t>> {
    const std::size_t n = std::min(size, xml.size() - at);
    const char* data = xml.data() + at;
    at += n;
    return std::pair<const char*, std::size_t>(data, n);
  };
}

// The baseline: the fast scanner over the whole part in 1 MiB blocks on this thread. Every
// document here must stay within what it reads itself, which is why it is expected never to ask
// for the full parser.
Scanned in_one_go(std::string_view xml) {
  SheetCellRecorder recorder;
  SheetHandler handler("sheet.xml", tables().shared_strings(), tables().styles(), recorder);
  std::size_t at = 0;
  const FastScanOutcome outcome = fast_scan_xml("sheet.xml", blocks_of(xml, 1u << 20, at), handler);
  EXPECT_FALSE(outcome.needs_full_parser);
  return {recorder.trace, outcome.status.is_ok() ? "ok" : outcome.status.message()};
}

// Expat through the same handler and recorder, a reading independent of the fast scanner.
Scanned with_expat(std::string_view xml) {
  SheetCellRecorder recorder;
  SheetHandler handler("sheet.xml", tables().shared_strings(), tables().styles(), recorder);
  const Status status = parse_xml_text("sheet.xml", xml, handler);
  return {recorder.trace, status.is_ok() ? "ok" : status.message()};
}

// The part cut into pieces of about `piece_bytes` and read on `threads` threads, fed in blocks of
// `block` bytes. Since one recorder gets every piece's cells, its trace matches the baseline only
// if the pieces hand them on in the sheet's order.
Scanned in_pieces(std::string_view xml, std::size_t block, std::size_t piece_bytes, unsigned threads) {
  SheetCellRecorder recorder;
  std::size_t at = 0;
  const FastScanOutcome outcome = scan_sheet_in_pieces("sheet.xml", blocks_of(xml, block, at), tables().shared_strings(),
                                                       tables().styles(), recorder, {piece_bytes, threads});
  EXPECT_FALSE(outcome.needs_full_parser);
  return {recorder.trace, outcome.status.is_ok() ? "ok" : outcome.status.message()};
}

// Wraps the rows in an XML declaration ending in CR LF and a cols element that formats columns 2
// and 3 with format 1, so every trace opens with that column format before any cell.
std::string worksheet(const std::string& sheet_data) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cols><col min=\"2\" max=\"3\" "
         "style=\"1\"/></cols><sheetData>" +
         sheet_data + "</sheetData></worksheet>";
}

// Rows of every kind of cell, cut up in many ways.
std::string generated_rows(int rows) {
  std::string out;
  for (int r = 1; r <= rows; ++r) {
    const std::string n = std::to_string(r);
    // Every 7th row carries row format 2. Every 11th row that is not also a 7th has no r, so its
    // number follows from the row before, and it is preceded by a newline and indentation, so some
    // cuts fall within whitespace between rows. Row 77 takes the first branch.
    if (r % 7 == 0) out += "<row r=\"" + n + "\" s=\"2\" customFormat=\"1\">";
    else if (r % 11 == 0) out += "\n  <row>";  // numbered on from the row before
    else out += "<row r=\"" + n + "\" spans=\"1:9\">";
    // Columns D to G come without r, so each takes the column after the cell before it. A cut
    // between rows must not lose that count within the row.
    out += "<c r=\"A" + n + "\"><v>" + n + "</v></c>";
    out += "<c r=\"B" + n + "\" s=\"1\"><v>" + std::to_string(40000 + r) + ".5</v></c>";
    // With r % 5 the index reaches 4, which is past the four shared strings.
    out += "<c r=\"C" + n + "\" t=\"s\"><v>" + std::to_string(r % 5) + "</v></c>";
    // A rich-text run together with a phonetic run, and é written as its two UTF-8 bytes.
    out += "<c t=\"inlineStr\"><is><r><t>item-" + n + " &amp; caf\xC3\xA9</t></r><rPh><t>x</t></rPh></is></c>";
    out += "<c t=\"b\"><v>" + std::string(r % 2 ? "1" : "0") + "</v></c>";
    // An error cell, then a formula string holding a _x000D_ escape.
    out += "<c t=\"e\"><v>#N/A</v></c><c t=\"str\"><v>_x000D_f" + n + "</v></c>";
    out += "<c r=\"H" + n + "\" t=\"d\"><v>2024-01-0" + std::to_string(1 + r % 9) + "</v></c>";
    out += "<c r=\"I" + n + "\" s=\"2\"/><c r=\"J" + n + "\"><v>1e" + std::to_string(r % 300) + "</v></c>";
    // A comment with "<row" inside it, so a cut found by searching the text alone would land
    // inside the comment.
    if (r % 13 == 0) out += "<!-- <row r=\"9\"><c><v>1</v></c></row> -->";
    // CDATA holding "<row" and a bare "&", which must stay text whichever piece holds it.
    if (r % 17 == 0) out += "<c r=\"K" + n + "\" t=\"inlineStr\"><is><t><![CDATA[<row r=\"2\"> & ]]></t></is></c>";
    out += "</row>";
    // A processing instruction with "<row" inside it, between rows, followed by CR LF.
    if (r % 19 == 0) out += "<?pi <row?>\r\n";
  }
  return out;
}

// Sixteen cuts of one document, from 1-byte pieces to 5000-byte pieces, on one thread and on four,
// in 3-byte blocks that split tags and in 4096-byte blocks. The status and the trace must match
// the one-go baseline. The traces are compared with EXPECT_TRUE so that a mismatch does not print
// two whole traces.
void expect_same_in_pieces(const std::string& xml, const std::string& label) {
  const Scanned expected = in_one_go(xml);
  for (std::size_t piece_bytes : {std::size_t{1}, std::size_t{13}, std::size_t{200}, std::size_t{5000}}) {
    for (unsigned threads : {1u, 4u}) {
      for (std::size_t block : {std::size_t{3}, std::size_t{4096}}) {
        const Scanned got = in_pieces(xml, block, piece_bytes, threads);
        EXPECT_EQ(got.status, expected.status) << label << ", pieces of " << piece_bytes << ", blocks of " << block;
        EXPECT_TRUE(got.trace == expected.trace) << label << ", pieces of " << piece_bytes << ", blocks of " << block;
      }
    }
  }
}

// Documents of well-formed rows: the generated ones, rows out of order with a col and an empty
// sheetData inside rows, prefixed element names with CR LF, and rows separated by newlines.
TEST(SheetPieces, GiveWhatParsingInOneGoGives) {
  const std::string rows = generated_rows(300);
  const std::string documents[] = {
      worksheet(rows),
      // Cells out of order, a column format and a second sheetData inside the rows.
      worksheet("<row r=\"5\"><c r=\"B5\"><v>5</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"
                "<row r=\"3\"><col min=\"1\" max=\"1\" style=\"2\"/><c><v>3</v></c></row>"
                "<row r=\"4\"><sheetData/></row><row r=\"6\"><c><v>6</v></c></row>"),
      // Pretty-printed, with prefixed names and CR LF line ends.
      "<x:worksheet xmlns:x=\"u\">\r\n  <x:sheetData>\r\n    <x:row r=\"1\">\r\n      <x:c t=\"s\"><x:v>1</x:v></x:c>\r\n"
      "    </x:row>\r\n    <x:row r=\"2\"><x:c><x:v>2</x:v></x:c></x:row>\r\n  </x:sheetData>\r\n</x:worksheet>\r\n",
      worksheet("\n<row r=\"1\">\n<c r=\"A1\">\n<v>1</v>\n</c>\n</row>\n<row r=\"2\"><c><v>2</v></c></row>\n\n"),
  };
  for (const std::string& xml : documents) {
    // The baseline is first held to expat, so the pieces are checked against a reading that two
    // parsers agree on.
    ASSERT_EQ(in_one_go(xml), with_expat(xml)) << xml.substr(0, 200);
    expect_same_in_pieces(xml, xml.substr(0, 80));
  }
}

// Each document puts one fault after 120 good rows: row 0, column XFE, an unclosed cell, an
// undefined entity, an unterminated reference, a control byte, a DOCTYPE, a cut at 9000 bytes, or
// junk after a 40000-byte string. Every cut must fail with the baseline's text.
TEST(SheetPieces, FailWhereParsingInOneGoFails) {
  const std::string rows = generated_rows(120);
  const std::string documents[] = {
      worksheet(rows + "<row r=\"0\"><c><v>1</v></c></row>" + rows),
      worksheet(rows + "<row r=\"121\"><c r=\"XFE121\"><v>1</v></c></row>"),
      worksheet(rows + "<row r=\"121\"><c><v>1</v></row>" + rows),
      worksheet(rows + "&nosuch;" + rows),
      worksheet(rows + "<row r=\"121\"><c><v>&amp</v></c></row>"),
      worksheet(rows + "\x01"),
      worksheet(rows + "<!DOCTYPE x>" + rows),
      worksheet(rows).substr(0, 9000),
      worksheet(rows + "<row r=\"121\"><c t=\"inlineStr\"><is><t>" + std::string(40000, 'x') + "</t></is></c></row>") +
          "junk",
  };
  for (const std::string& xml : documents) {
    const Scanned expected = in_one_go(xml);
    // Guards that the fault really fails the baseline, and the baseline's status text then serves
    // as the label.
    ASSERT_NE(expected.status, "ok") << xml.substr(xml.size() - 100);
    expect_same_in_pieces(xml, expected.status);
  }
}

// The same rows through the workbook's own scan, as a reader of a real file meets them, checked
// against expat over the raw part.
TEST(SheetPieces, LargeSheetReadsAsExpatReadsIt) {
  // Past the size from which the workbook reader parses in pieces.
  const std::string xml = worksheet(generated_rows(24000));
  // Keeps the generated part above 8 MiB, the size the test relies on for the workbook to read it
  // in pieces.
  ASSERT_GT(xml.size(), 8u << 20);
  const std::string path = testing::temp_path("large.xlsx");
  testing::write_package(path, testing::workbook_parts({{"S", xml, "", true}}, {"zero", "one", "", "three &amp; more"},
                                                       kStyles));
  auto workbook = XlsxWorkbook::open(path);
  ASSERT_TRUE(workbook) << workbook.message();
  SheetCellRecorder recorder;
  // Sheet 0 is the one sheet, "S".
  const Status status = workbook.value()->scan(0, recorder);
  EXPECT_EQ(Scanned({recorder.trace, status.is_ok() ? "ok" : status.message()}), with_expat(xml));
}

// The tokenizer's reading of a piece against this file's tables.
PieceRead read_by_tokenizer(std::string_view piece, std::uint32_t box_from) {
  return read_piece_by_tokenizer(piece, tables().shared_strings(), tables().styles(), box_from);
}

// The fast path's reading of a piece against this file's tables.
PieceRead read_fast(std::string_view piece, std::uint32_t box_from) {
  return read_piece_fast(piece, tables().shared_strings(), tables().styles(), box_from);
}

// Wherever the fast path reads a piece, the tokenizer reads it too, to the
// same cells, box and position, with every cell wanted, none, or those of
// the first rows. Returns whether the fast path read it.
bool expect_fast_path_alike(std::string_view piece, const std::string& label) {
  // Tried with every cell recorded one by one (UINT32_MAX), every cell boxed (0), and rows 1 and 2
  // recorded while the rest are boxed (3). A piece that the fast path declines is not compared
  // here, since its reading is left to the tokenizer. The result is true if any of the three
  // readings was taken.
  bool read = false;
  for (std::uint32_t box_from : {UINT32_MAX, 0u, 3u}) {
    const PieceRead fast = read_fast(piece, box_from);
    if (!fast.read) continue;
    read = true;
    const PieceRead expected = read_by_tokenizer(piece, box_from);
    // Whatever the fast path reads on its own, the tokenizer must read on its own too: a whole run
    // of rows that relies on no earlier row and has no failure.
    EXPECT_TRUE(expected.read) << label;
    EXPECT_EQ(fast.cells, expected.cells) << label << ", boxed from row " << box_from;
    EXPECT_EQ(fast.position, expected.position) << label;
  }
  return read;
}

// Shapes marked true must be read by the fast path and come out as the tokenizer reads them.
// Shapes marked false must be declined, which leaves them to the tokenizer, including those where
// the tokenizer reports a failure.
TEST(SheetRowsFastPath, ReadsOrDeclinesEachShapeAsTheTokenizerReadsIt) {
  struct Shape {
    const char* rows;
    bool read_fast;
  };
  const Shape shapes[] = {
      {R"(<row r="3"><c r="A3"><v>12</v></c></row>)", true},
      {R"(<row r="3" spans="1:4" ht="15.75" customHeight="1" x14ac:dyDescent="0.25"><c r="B3" s="1"><v>45000.5</v></c></row>)", true},
      {R"(<row r="4" s="2" customFormat="1"><c r="A4"/></row><row r="5" s="1" customFormat="true"/><row r="6" s="1"/>)", true},
      {R"(<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="s"><v>2</v></c><c r="C2" t="s"><v>9</v></c><c r="D2" t="s"><v>-1</v></c><c r="E2" t="s"><v>x</v></c><c r="F2" t="s"><v></v></c></row>)", true},
      {R"(<row r="2"><c r="A2" t="inlineStr"><is><t>caf&#233; &lt;&amp;&gt; &#x1F600; _x000D_</t></is></c><c r="B2" t="inlineStr"><is><t xml:space="preserve"> a
b </t></is></c><c r="C2" t="inlineStr"><is><t></t></is></c></row>)", true},
      {"<row r=\"2\"><c r=\"A2\" t=\"str\"><v>a\r\nb\rc</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>\xC3\xA9\xE2\x9C\x93</t></is></c></row>", true},
      {R"(<row r="2"><c r="A2" t="b"><v>1</v></c><c r="B2" t="b"><v>false</v></c><c r="C2" t="b"><v>2</v></c><c r="D2" t="e"><v>#N/A</v></c><c r="E2" t="e"><v>#GETTING_DATA</v></c><c r="F2" t="d"><v>2024-02-29T12:00:00</v></c><c r="G2" t="e"><v></v></c></row>)", true},
      {R"(<row r="2"><c r="A2"><v>-0</v></c><c r="B2"><v>+7</v></c><c r="C2"><v>1e5</v></c><c r="D2"><v>12345678901234567890</v></c><c r="E2"><v>abc</v></c><c r="F2"><v></v></c><c r="G2" t="n"><v>inf</v></c><c r="H2" t="zz"><v>3</v></c></row>)", true},
      {R"(<row r="2"><c r="A2" s="1"><v>45000</v></c><c r="B2" s="2"><v>45000.25</v></c><c r="C2" s="99"><v>1</v></c><c r="D2" s="x"><v>1</v></c><c r="E2" s="1" t="s"><v>0</v></c></row>)", true},
      {R"(<row r="7"><c r="A7"><f>SUM(B7:C7)</f><v>6</v></c><c r="B7"><f t="shared" ref="B7:B9" si="0">C7*2</f><v>4</v></c><c r="C7"><f t="shared" si="0"/><v>2</v></c><c r="D7"><f>1&amp;"x"</f></c><c r="E7" t="str"><f>"a"</f><v>a</v></c><c r="F7" t="str"><f>""</f><v></v></c></row>)", true},
      {R"(<row r="8"><c r="C8"><v>1</v></c><c><v>2</v></c><c s="1"/><c r="XFD8"><v>3</v></c></row>)", true},
      {"\n  <row r=\"9\">\n    <c r=\"A9\"><v>1</v></c>\r\n    <c r=\"B9\"><v>2</v></c>\n  </row>\n  <row r=\"1048576\"><c r=\"a1048576\"><v>1</v></c></row>\n", true},
      {R"(<row r="10" ></row><row r="11"  spans="1:2"  ><c  r="A11" ><v>1</v></c></row>)", true},
      // Declined: left to the tokenizer.
      {R"(<row><c r="A3"><v>1</v></c></row>)", false},
      {R"(<row r="3"><c r="A4"><v>1</v></c></row>)", false},
      {R"(<row r="3"><c r="B3"><v>1</v></c><c r="A3"><v>2</v></c></row>)", false},
      {R"(<row r="3"><c r="B3"><v>1</v></c><c r="B3"><v>2</v></c></row>)", false},
      {R"(<row r="3"><c r="A3"><v>1</v></c><!-- note --></row>)", false},
      {R"(<row r="3"><c r="A3" t="str"><v><![CDATA[<x>]]></v></c></row>)", false},
      {R"(<row r="3"><?pi x?><c r="A3"><v>1</v></c></row>)", false},
      {R"(<row r="3"><x:c r="A3"><x:v>1</x:v></x:c></row>)", false},
      {R"(<x:row r="3"><c r="A3"><v>1</v></c></x:row>)", false},
      {R"(<row r="3"><c r="A3" t="inlineStr"><is><r><t>a</t></r><r><rPr><b/></rPr><t>b</t></r></is></c></row>)", false},
      {R"(<row r="3"><c r="A3" t="inlineStr"><is><t>a</t><rPh sb="0" eb="1"><t>x</t></rPh></is></c></row>)", false},
      {"<row r=\"3\"><c\tr=\"A3\"><v>1</v></c></row>", false},
      {R"(<row r="3"><c r='A3'><v>1</v></c></row>)", false},
      {R"(<row r="3"><c r = "A3"><v>1</v></c></row>)", false},
      {"<row r=\"3\" spans=\"1:\n2\"><c r=\"A3\"><v>1</v></c></row>", false},
      {R"(<row r="3" x="&amp;"><c r="A3"><v>1</v></c></row>)", false},
      {R"(<row r="3"><c r="A3" r="B3"><v>1</v></c></row>)", false},
      {R"(<row r="3"><c r="A3"><v/></c></row>)", false},
      {R"(<row r="3"><c r="A3"><v>1</v><v>2</v></c></row>)", false},
      {R"(<row r="3"><c r="A3"><v>1</v> </c></row>)", false},
      {R"(<row r="3"><c r="A3"><v>1</v><extLst/></c></row>)", false},
      {R"(<row r="3"><c r="A3"><v >1</v></c></row>)", false},
      {R"(<row r="3"><c r="A3"><v>1</v></c ></row>)", false},
      {R"(<row r="3"><col min="1" max="1" style="2"/></row>)", false},
      {R"(<row r="3"><c r="A3"><v>1</v></c></row></sheetData>)", false},
      {R"(<rows r="3"/>)", false},
      // Malformed or past a limit: the tokenizer gives the failure.
      {R"(<row r="3"><c r="A3"><v>&bogus;</v></c></row>)", false},
      {R"(<row r="3"><c r="A3"><v>&amp</v></c></row>)", false},
      {R"(<row r="3"><c r="A3"><f>&#0;</f><v>1</v></c></row>)", false},
      {"<row r=\"3\"><c r=\"A3\"><v>\x01</v></c></row>", false},
      {"<row r=\"3\"><c r=\"A3\" t=\"str\"><v>\xC3(</v></c></row>", false},
      {R"(<row r="3"><c r="A3"><v>1</v></c>)", false},
      {R"(<row r="3"><c r="A3"><v>1</v></cc></row>)", false},
      {R"(<row r="0"><c r="A3"><v>1</v></c></row>)", false},
      {R"(<row r="1048577"/>)", false},
      {R"(<row r="3"><c r="XFE3"><v>1</v></c></row>)", false},
      {R"(<row r="3"><c r=""><v>1</v></c></row>)", false},
      {R"(<row r="3"><c r="A3"><v>1</v></c></row><c>)", false},
  };
  // Two generated rows go before each shape, and a row 1000 follows it, so each shape sits within
  // a sheet between other rows.
  const std::string before = generated_rows(2);
  for (const Shape& shape : shapes) {
    // First the shape alone: whether the fast path reads it must match the flag.
    EXPECT_EQ(expect_fast_path_alike(shape.rows, shape.rows), shape.read_fast) << shape.rows;
    // Within a sheet, in pieces: the sheet reads as in one go.
    const std::string xml = worksheet(before + shape.rows + "<row r=\"1000\"><c><v>1</v></c></row>");
    // Then the whole sheet in 1-byte and 600-byte pieces on two threads, in 7-byte and 4096-byte
    // blocks. It must equal the one-go reading, failure text included, for shapes that are
    // malformed.
    for (std::size_t piece_bytes : {std::size_t{1}, std::size_t{600}}) {
      for (std::size_t block : {std::size_t{7}, std::size_t{4096}}) {
        const Scanned got = in_pieces(xml, block, piece_bytes, 2);
        const Scanned expected = in_one_go(xml);
        EXPECT_EQ(got, expected) << shape.rows << ", pieces of " << piece_bytes << ", blocks of " << block;
      }
    }
  }
}

// Every piece a worksheet is cut into before "<row" tags (and the rest of
// the rows from each cut), through both readers.
void expect_pieces_alike(const std::string& xml, const std::string& label, bool all_read) {
  // Cuts go before each "<row" found by text search between the first one and "</sheetData>", or
  // the end of the text. In fuzz inputs such a cut can fall inside a comment, inside CDATA or
  // before "<rows", and the fast path must then decline or agree with the tokenizer.
  const std::size_t first = xml.find("<row");
  if (first == std::string::npos) return;
  std::size_t end = xml.find("</sheetData>", first);
  if (end == std::string::npos) end = xml.size();
  for (std::size_t at = first; at < end;) {
    // With rows at 100 and 150 and the end at 200, the pieces are [100,150) and [100,200), then
    // [150,200) twice. The single-row piece is checked first, then the rest of the rows from the
    // same cut.
    std::size_t next = xml.find("<row", at + 1);
    if (next == std::string::npos || next > end) next = end;
    const bool read = expect_fast_path_alike(std::string_view(xml).substr(at, next - at), label);
    // Only the single-row piece is required to be read, and only when `all_read` is set. The rest
    // of the rows is compared if it is read.
    if (all_read) EXPECT_TRUE(read) << label << " at " << at << ": " << xml.substr(at, 200);
    expect_fast_path_alike(std::string_view(xml).substr(at, end - at), label);
    at = next;
  }
}

// Reads the whole file in binary mode, so CR LF line ends reach the parsers unchanged. A file that
// cannot be read gives empty text, and the caller's search for "<row" then fails.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Worksheets saved by openpyxl and LibreOffice, from the directory the environment variable names.
// Every single row must be taken by the fast path, the one-go scan must equal expat, and every cut
// must equal the one-go scan.
TEST(SheetRowsFastPath, ReadsWorksheetsOfOtherWritersAsTheTokenizerReadsThem) {
  const char* dir = std::getenv("QV_OTHER_WRITERS_WORKSHEETS");
  if (dir == nullptr) GTEST_SKIP() << "QV_OTHER_WRITERS_WORKSHEETS is not set (CTest makes the worksheets)";
  for (const char* name : {"openpyxl-sheet1.xml", "libreoffice-sheet1.xml"}) {
    const std::string xml = file_text(std::filesystem::path(dir) / name);
    ASSERT_NE(xml.find("<row"), std::string::npos) << name;
    expect_pieces_alike(xml, name, true);
    ASSERT_EQ(in_one_go(xml), with_expat(xml)) << name;
    expect_same_in_pieces(xml, name);
  }
}

// Neither the generated rows (with comments, unnumbered rows and CDATA) nor the fuzzer's inputs
// are required to be read fast. Whatever the fast path does read must match the tokenizer.
TEST(SheetRowsFastPath, ReadsGeneratedSheetsAndTheFuzzersInputsAsTheTokenizerReadsThem) {
  expect_pieces_alike(worksheet(generated_rows(60)), "generated rows", false);
  const std::filesystem::path corpus = QV_XML_FUZZ_CORPUS;
  if (!std::filesystem::is_directory(corpus)) {
    // A build with the fuzzers runs this once they have ended (CTest fixture).
    if (QV_FUZZ_CORPORA_REQUIRED) FAIL() << "the XML fuzzer left no corpus at " << corpus;
    GTEST_SKIP() << "no corpus at " << corpus;
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    expect_pieces_alike(file_text(entry.path()), entry.path().filename().string(), false);
    ++files;
  }
  // When the corpora are required, an empty directory would let the loop pass without checking
  // anything, so at least one file is demanded.
  if (QV_FUZZ_CORPORA_REQUIRED) EXPECT_GT(files, 0u) << "the XML fuzzer's corpus at " << corpus << " is empty";
}

}  // namespace
}  // namespace qv
