// A worksheet parsed in pieces on several threads against the same part
// parsed in one go (and against expat): the same cells, formats and row
// formats in the same order, and the same failure texts, however the part is
// cut.
#include "reading/xlsx/sheet_pieces.h"

#include <gtest/gtest.h>

#include "package_builder.h"
#include "reading/xlsx/sheet_handler.h"
#include "reading/xlsx/xlsx_workbook.h"
#include "sheet_cell_recorder.h"

namespace qv {
namespace {

using testing::SheetCellRecorder;

const char* kStyles =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/></numFmts>)"
    R"(<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/></cellXfs></styleSheet>)";

// A workbook whose shared strings and formats the sheets below refer to.
const XlsxWorkbook& tables() {
  static std::unique_ptr<XlsxWorkbook> workbook = [] {
    const std::string path = testing::temp_path("tables.xlsx");
    testing::write_package(path, testing::workbook_parts({{"S", "<row r=\"1\"><c><v>1</v></c></row>"}},
                                                         {"zero", "one", "", "three &amp; more"}, kStyles));
    return XlsxWorkbook::open(path).take();
  }();
  return *workbook;
}

struct Scanned {
  std::string trace;
  std::string status;
  bool operator==(const Scanned&) const = default;
};

XmlBlockSource blocks_of(std::string_view xml, std::size_t size, std::size_t& at) {
  return [xml, size, &at]() -> Result<std::pair<const char*, std::size_t>> {
    const std::size_t n = std::min(size, xml.size() - at);
    const char* data = xml.data() + at;
    at += n;
    return std::pair<const char*, std::size_t>(data, n);
  };
}

Scanned in_one_go(std::string_view xml) {
  SheetCellRecorder recorder;
  SheetHandler handler("sheet.xml", tables().shared_strings(), tables().styles(), recorder);
  std::size_t at = 0;
  const FastScanOutcome outcome = fast_scan_xml("sheet.xml", blocks_of(xml, 1u << 20, at), handler);
  EXPECT_FALSE(outcome.needs_full_parser);
  return {recorder.trace, outcome.status.is_ok() ? "ok" : outcome.status.message()};
}

Scanned with_expat(std::string_view xml) {
  SheetCellRecorder recorder;
  SheetHandler handler("sheet.xml", tables().shared_strings(), tables().styles(), recorder);
  const Status status = parse_xml_text("sheet.xml", xml, handler);
  return {recorder.trace, status.is_ok() ? "ok" : status.message()};
}

Scanned in_pieces(std::string_view xml, std::size_t block, std::size_t piece_bytes, unsigned threads) {
  SheetCellRecorder recorder;
  std::size_t at = 0;
  const FastScanOutcome outcome = scan_sheet_in_pieces("sheet.xml", blocks_of(xml, block, at), tables().shared_strings(),
                                                       tables().styles(), recorder, {piece_bytes, threads});
  EXPECT_FALSE(outcome.needs_full_parser);
  return {recorder.trace, outcome.status.is_ok() ? "ok" : outcome.status.message()};
}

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
    if (r % 7 == 0) out += "<row r=\"" + n + "\" s=\"2\" customFormat=\"1\">";
    else if (r % 11 == 0) out += "\n  <row>";  // numbered on from the row before
    else out += "<row r=\"" + n + "\" spans=\"1:9\">";
    out += "<c r=\"A" + n + "\"><v>" + n + "</v></c>";
    out += "<c r=\"B" + n + "\" s=\"1\"><v>" + std::to_string(40000 + r) + ".5</v></c>";
    out += "<c r=\"C" + n + "\" t=\"s\"><v>" + std::to_string(r % 5) + "</v></c>";
    out += "<c t=\"inlineStr\"><is><r><t>item-" + n + " &amp; caf\xC3\xA9</t></r><rPh><t>x</t></rPh></is></c>";
    out += "<c t=\"b\"><v>" + std::string(r % 2 ? "1" : "0") + "</v></c>";
    out += "<c t=\"e\"><v>#N/A</v></c><c t=\"str\"><v>_x000D_f" + n + "</v></c>";
    out += "<c r=\"H" + n + "\" t=\"d\"><v>2024-01-0" + std::to_string(1 + r % 9) + "</v></c>";
    out += "<c r=\"I" + n + "\" s=\"2\"/><c r=\"J" + n + "\"><v>1e" + std::to_string(r % 300) + "</v></c>";
    if (r % 13 == 0) out += "<!-- <row r=\"9\"><c><v>1</v></c></row> -->";
    if (r % 17 == 0) out += "<c r=\"K" + n + "\" t=\"inlineStr\"><is><t><![CDATA[<row r=\"2\"> & ]]></t></is></c>";
    out += "</row>";
    if (r % 19 == 0) out += "<?pi <row?>\r\n";
  }
  return out;
}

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
    ASSERT_EQ(in_one_go(xml), with_expat(xml)) << xml.substr(0, 200);
    expect_same_in_pieces(xml, xml.substr(0, 80));
  }
}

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
    ASSERT_NE(expected.status, "ok") << xml.substr(xml.size() - 100);
    expect_same_in_pieces(xml, expected.status);
  }
}

TEST(SheetPieces, LargeSheetReadsAsExpatReadsIt) {
  // Past the size from which the workbook reader parses in pieces.
  const std::string xml = worksheet(generated_rows(24000));
  ASSERT_GT(xml.size(), 8u << 20);
  const std::string path = testing::temp_path("large.xlsx");
  testing::write_package(path, testing::workbook_parts({{"S", xml, "", true}}, {"zero", "one", "", "three &amp; more"},
                                                       kStyles));
  auto workbook = XlsxWorkbook::open(path);
  ASSERT_TRUE(workbook) << workbook.message();
  SheetCellRecorder recorder;
  const Status status = workbook.value()->scan(0, recorder);
  EXPECT_EQ(Scanned({recorder.trace, status.is_ok() ? "ok" : status.message()}), with_expat(xml));
}

}  // namespace
}  // namespace qv
