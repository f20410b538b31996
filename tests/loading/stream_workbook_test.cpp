// The events the loader sends for text files and workbooks.
#include "loading/stream_workbook.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <xlsxwriter.h>

#include "filled_chunk.h"
#include "package_builder.h"

namespace qv {
namespace {

using nlohmann::json;
using testing::temp_path;
using testing::workbook_parts;
using testing::write_file;
using testing::write_package;

// Event keeps the raw payload text, so tests can compare exact bytes, including key order and
// number formatting.
struct Event {
  std::string name;
  std::string payload;
};

// Records every event in the order emitted. names() gives just the sequence, for checking which
// events were sent.
class CapturingSink : public EventSink {
 public:
  std::vector<Event> events;
  void emit(std::string_view name, std::string payload) override { events.push_back({std::string(name), std::move(payload)}); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
  }
};

// JSON-encodes a string, giving the quoted and escaped form that payloads use for paths and error
// text.
std::string quoted(const std::string& text) { return json(text).dump(); }

// Parses a chunk payload and pads its rows as the page would, for checks that need full-width
// rows.
json filled(const std::string& payload) { return testing::filled_chunk(json::parse(payload)); }

// The style expected as the chunk's fill_style for the workbooks here. After filled(), padded
// style cells carry it.
const char* const kCalibri = R"({"fontFamily":"Calibri","fontSize":11.0})";

// A text source streams as one sheet named "Data". It sends one meta, one chunk with null styles
// and is_last true, then "file-done" whose payload is just the quoted path.
TEST(StreamTextSource, SendsTheFirstRowsAsOneSheet) {
  const std::string path = temp_path("Three Lines.csv");
  // The quoted field keeps its comma, "1.50" becomes the number 1.5, and the header line counts
  // toward total_rows (3).
  write_file(path, "name,amount\nx,1.50\n\"y, z\",-3\n");
  CapturingSink sink;
  ASSERT_TRUE(stream_workbook(sink, path).is_ok());
  ASSERT_EQ(sink.names(), (std::vector<std::string>{"sheet-meta", "sheet-chunk", "file-done"}));
  EXPECT_EQ(sink.events[0].payload, R"({"file_path":)" + quoted(path) + R"(,"sheet_name":"Data","total_rows":3})");
  EXPECT_EQ(sink.events[1].payload, R"({"file_path":)" + quoted(path) +
                                        R"(,"sheet_name":"Data","data":[["name","amount"],["x",1.5],["y, z",-3]],"styles":null,"is_last":true})");
  EXPECT_EQ(sink.events[2].payload, quoted(path));
}

// With 2000 lines, the chunk is capped at 500 rows while total_rows counts all 2000. With 500
// lines, the cap is met exactly.
TEST(StreamTextSource, KeepsFiveHundredRowsAndCountsThemAll) {
  const struct {
    int lines;
    const char* tail;
    std::uint64_t total;
  } cases[] = {{2000, "", 2000}, {500, "", 500}};
  for (const auto& c : cases) {
    const std::string path = temp_path("lines" + std::to_string(c.lines) + ".tsv");
    std::string bytes;
    // Row i's first field is the number i, so data[499][0] == 499 shows the chunk holds the first
    // 500 rows in order.
    for (int i = 0; i < c.lines; ++i) bytes += std::to_string(i) + "\tx\n";
    write_file(path, bytes + c.tail);
    CapturingSink sink;
    EXPECT_TRUE(stream_workbook(sink, path).is_ok()) << c.lines;
    EXPECT_EQ(json::parse(sink.events.at(0).payload)["total_rows"], c.total);
    const json chunk = json::parse(sink.events.at(1).payload);
    ASSERT_EQ(chunk["data"].size(), 500u);
    EXPECT_EQ(chunk["data"][499][0], 499);
  }
}

// A record that cannot be read fails the file, also past the first 500 rows:
// the rows read before it are sent (at most 500), but no "file-done".
TEST(StreamTextSource, RowsBeforeAFailureAreSentAndTheFailureReturned) {
  std::string long_ragged = "a,b,c\n";
  for (int i = 1; i < 1500; ++i) long_ragged += std::to_string(i) + ",x,y\n";
  long_ragged += "1500,x\n1501,x,y\n";
  // rows is the expected chunk length, total is the expected total_rows, and failure is the
  // expected start of the message. In short.csv the third line starts at byte 12 (two six-byte
  // lines before it), which is the offset the message reports.
  const struct {
    const char* name;
    std::string bytes;  // empty: no file
    std::size_t rows;
    std::uint64_t total;
    const char* failure;
  } cases[] = {
      {"missing.csv", "", 0, 0, "No such file or directory (os error 2)"},
      {"short.csv", "a,b,c\nd,e,f\ng,h\n", 2, 2,
       "CSV error: record 2 (line: 3, byte: 12): found record with 2 fields, but the previous record has 3 fields"},
      {"bad.txt", "ok\n\xFF\n", 1, 1,
       "CSV parse error: record 1 (line 2, field: 0, byte: 3): invalid utf-8: invalid UTF-8 in field 0 near byte index 0"},
      {"long_ragged.csv", long_ragged, 500, 1500, "CSV error: record 1500 (line: 1501, byte: "},
  };
  for (const auto& c : cases) {
    const std::string path = temp_path(c.name);
    // "missing.csv" has no bytes, so no file is written. It still gets a meta and an empty chunk
    // before the failure.
    if (!c.bytes.empty()) write_file(path, c.bytes);
    CapturingSink sink;
    const Status status = stream_workbook(sink, path).status();
    ASSERT_FALSE(status.is_ok()) << c.name;
    // rfind(prefix, 0) == 0 holds only when the message starts with the prefix. For long_ragged,
    // the byte offset is left out of the prefix.
    EXPECT_EQ(status.message().rfind(c.failure, 0), 0u) << status.message();
    ASSERT_EQ(sink.names(), (std::vector<std::string>{"sheet-meta", "sheet-chunk"})) << c.name;
    EXPECT_EQ(json::parse(sink.events[0].payload)["total_rows"], c.total) << c.name;
    EXPECT_EQ(json::parse(sink.events[1].payload)["data"].size(), c.rows) << c.name;
  }
}

// A workbook written by libxlsxwriter: a styled 1,200 × 6 sheet, an empty
// sheet, a hidden one, and one that starts at C5.
std::string write_workbook_with_xlsxwriter(const std::string& path) {
  // Returns the path it wrote, so calls can be nested. It throws if closing fails, so no test goes
  // on to read a partial file.
  lxw_workbook* workbook = workbook_new(path.c_str());
  lxw_format* bold = workbook_add_format(workbook);
  format_set_bold(bold);
  format_set_font_color(bold, 0xFF0000);
  lxw_format* filled = workbook_add_format(workbook);
  format_set_bg_color(filled, 0x00B050);
  format_set_align(filled, LXW_ALIGN_CENTER);
  format_set_border(filled, LXW_BORDER_THIN);
  lxw_format* date = workbook_add_format(workbook);
  format_set_num_format(date, "yyyy-mm-dd");

  lxw_worksheet* big = workbook_add_worksheet(workbook, "Big");
  for (lxw_row_t r = 0; r < 1200; ++r) {
    // Row r holds r, "even" or "odd", r+0.25 (filled), whether r % 3 == 0, the date serial
    // 45123+r, and a formula whose cached result is 2r. For r=499 that gives
    // [499,"odd",499.25,false,"45622",998], as checked below.
    worksheet_write_number(big, r, 0, r, nullptr);
    worksheet_write_string(big, r, 1, r % 2 ? "odd" : "even", r == 0 ? bold : nullptr);
    worksheet_write_number(big, r, 2, r + 0.25, filled);
    worksheet_write_boolean(big, r, 3, r % 3 == 0, nullptr);
    worksheet_write_number(big, r, 4, 45123 + r, date);
    worksheet_write_formula_num(big, r, 5, "=A1*2", nullptr, r * 2.0);
  }
  workbook_add_worksheet(workbook, "Empty");
  lxw_worksheet* hidden = workbook_add_worksheet(workbook, "Hidden");
  worksheet_write_string(hidden, 0, 0, "secret", nullptr);
  worksheet_hide(hidden);
  lxw_worksheet* corner = workbook_add_worksheet(workbook, "Corner");
  // Indices are zero-based, so (4,2) is C5. Corner holds C5=1 (bold), D5=2 and C6="x".
  worksheet_write_number(corner, 4, 2, 1, bold);
  worksheet_write_number(corner, 4, 3, 2, nullptr);
  worksheet_write_string(corner, 5, 2, "x", nullptr);
  if (workbook_close(workbook) != LXW_NO_ERROR) throw std::runtime_error("xlsxwriter failed");
  return path;
}

// Four sheets give four meta/chunk pairs and one "file-done". The hidden sheet is streamed like
// the others.
TEST(StreamWorkbook, SendsEverySheetWithStylesAndRowCounts) {
  const std::string path = write_workbook_with_xlsxwriter(temp_path("Styled Book.xlsx"));
  CapturingSink sink;
  ASSERT_TRUE(stream_workbook(sink, path).is_ok());
  ASSERT_EQ(sink.names(), (std::vector<std::string>{"sheet-meta", "sheet-chunk", "sheet-meta", "sheet-chunk", "sheet-meta",
                                                    "sheet-chunk", "sheet-meta", "sheet-chunk", "file-done"}));
  EXPECT_EQ(sink.events[0].payload, R"({"file_path":)" + quoted(path) + R"(,"sheet_name":"Big","total_rows":1200})");
  const std::string& big = sink.events[1].payload;
  // The date goes out as the text of its serial number and the formula as its cached 0. Only the
  // chunk's opening bytes are checked.
  EXPECT_EQ(big.rfind(R"({"file_path":)" + quoted(path) + R"(,"sheet_name":"Big","data":[[0,"even",0.25,true,"45123",0],)", 0), 0u);
  // "]," right after the third object shows the first style row ends at C1, even though E1 has a
  // date format.
  EXPECT_NE(big.find(R"(],"styles":[[{"fontFamily":"Calibri","fontSize":11.0},{"color":"#FF0000","fontFamily":"Calibri","fontSize":11.0,"fontWeight":"bold"},{"backgroundColor":"#00B050","border":"1px solid #000000","fontFamily":"Calibri","fontSize":11.0,"textAlign":"center"}],)"),
            std::string::npos);
  // Checking the exact suffix pins the last keys and their order.
  const std::string tail = std::string(R"(,"fill_style":)") + kCalibri + R"(,"is_last":true})";
  EXPECT_EQ(big.substr(big.size() - tail.size()), tail);
  // After padding, every one of the 500 rows has six columns in both data and styles.
  const json chunk = filled(big);
  ASSERT_EQ(chunk["data"].size(), 500u);
  ASSERT_EQ(chunk["styles"].size(), 500u);
  for (std::size_t r = 0; r < 500; ++r) {
    ASSERT_EQ(chunk["data"][r].size(), 6u);
    ASSERT_EQ(chunk["styles"][r].size(), 6u);
  }
  EXPECT_EQ(chunk["data"][499], json::parse(R"([499,"odd",499.25,false,"45622",998])"));

  // An empty sheet still sends its chunk, with empty data and styles and the fill_style.
  EXPECT_EQ(sink.events[2].payload, R"({"file_path":)" + quoted(path) + R"(,"sheet_name":"Empty","total_rows":0})");
  EXPECT_EQ(sink.events[3].payload, R"({"file_path":)" + quoted(path) + R"(,"sheet_name":"Empty","data":[],"styles":[],"fill_style":)" + kCalibri +
                                        R"(,"is_last":true})");
  EXPECT_EQ(json::parse(sink.events[5].payload)["data"], json::parse(R"([["secret"]])"));
  // Rows end at their last value, style rows at their last style other than the default font.
  const json sent = json::parse(sink.events[7].payload);
  // Unpadded, row 5 ends at D5's value and row 6 at "x". The first style row holds only C5's bold
  // style, because D5 has the default style.
  EXPECT_EQ(sent["data"], json::parse(R"([[1,2],["x"]])"));
  EXPECT_EQ(sent["styles"].size(), 2u);
  EXPECT_EQ(sent["styles"][0].size(), 1u);
  // Padding gives row 6 a null, and D5's style becomes the fill style.
  const json corner = filled(sink.events[7].payload);
  // total_rows 2 counts the used range C5:D6, not rows from the top of the sheet.
  EXPECT_EQ(json::parse(sink.events[6].payload)["total_rows"], 2);
  EXPECT_EQ(corner["data"], json::parse(R"([[1,2],["x",null]])"));
  EXPECT_EQ(corner["styles"][0][0]["fontWeight"], "bold");
  EXPECT_EQ(corner["styles"][0][1], json::parse(kCalibri));
  EXPECT_EQ(sink.events[8].payload, quoted(path));
}

// The same bytes are copied under three names. events[7] is Corner's chunk, whose first style is
// C5's bold. Only the .XLSX copy has it; the .xlsm and .xls copies give an empty style object
// there.
TEST(StreamWorkbook, OnlyXlsxNamesCarryStyles) {
  const std::string source = write_workbook_with_xlsxwriter(temp_path("source.xlsx"));
  for (const char* name : {"copy.XLSX", "copy.xlsm", "copy.xls"}) {
    const std::string path = temp_path(name);
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
    CapturingSink sink;
    ASSERT_TRUE(stream_workbook(sink, path).is_ok()) << name;
    const json chunk = filled(sink.events.at(7).payload);
    const bool styled = std::string(name) == "copy.XLSX";
    EXPECT_EQ(chunk["styles"][0][0].empty(), !styled) << name;
    // file_path names the copy that was opened, not the source.
    EXPECT_EQ(chunk["file_path"], path);
  }
}

TEST(StreamWorkbook, UnopenableWorkbookSendsOnlyTheError) {
  // Eight fixed bytes, zero-padded to 2048. Under the .xls name this still fails to open as a zip
  // archive.
  std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  compound.resize(2048, '\0');
  const struct {
    const char* name;
    std::string bytes;
    const char* message_start;
  } cases[] = {
      {"old.xls", compound, "Failed to open workbook: Zip error: "},
      {"notes.xlsx", "plain text", "Failed to open workbook: Zip error: "},
      {"gone.xlsx", "", "Failed to open workbook: I/O error: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    const std::string path = temp_path(c.name);
    // "gone.xlsx" has no bytes, so no file is written and opening fails with an I/O error.
    if (!c.bytes.empty()) write_file(path, c.bytes);
    CapturingSink sink;
    const Status status = stream_workbook(sink, path).status();
    ASSERT_FALSE(status.is_ok());
    EXPECT_EQ(status.message().rfind(c.message_start, 0), 0u) << status.message();
    ASSERT_EQ(sink.names(), (std::vector<std::string>{"excel-error"})) << c.name;
    // The single "excel-error" payload is the status message, JSON-quoted.
    EXPECT_EQ(sink.events[0].payload, quoted(status.message()));
  }
}

// Two lacks a closing </c> and Four lacks a closing </row>. The stream still succeeds, sending
// only One and Three, and its value names each sheet left out.
TEST(StreamWorkbook, UnreadableSheetsAreLeftOutAndNamed) {
  const std::string path = temp_path("four.xlsx");
  write_package(path, workbook_parts({{"One", R"(<row r="1"><c r="A1"><v>1</v></c></row>)"},
                                      {"Two", R"(<row r="1"><c r="A1"><v>2</v></row>)"},
                                      {"Three", R"(<row r="1"><c r="A1"><v>3</v></c></row>)"},
                                      {"Four", R"(<row r="1"><c r="A1"><v>4</v></c>)"}}));
  CapturingSink sink;
  const Result<std::string> streamed = stream_workbook(sink, path);
  ASSERT_TRUE(streamed.is_ok()) << streamed.message();
  ASSERT_EQ(sink.names(), (std::vector<std::string>{"sheet-meta", "sheet-chunk", "sheet-meta", "sheet-chunk", "file-done"}));
  EXPECT_EQ(json::parse(sink.events[0].payload)["sheet_name"], "One");
  EXPECT_EQ(json::parse(sink.events[2].payload)["sheet_name"], "Three");
  // One line per sheet left out, in workbook order.
  const std::string& left_out = streamed.value();
  const std::size_t line_end = left_out.find('\n');
  ASSERT_NE(line_end, std::string::npos) << left_out;
  EXPECT_EQ(left_out.rfind("Sheet \"Two\" was left out: its data in the file is damaged or cut short (Xml error: ", 0), 0u)
      << left_out;
  // The second line must start right after the first newline, which pins both the order and one
  // line per sheet.
  EXPECT_EQ(left_out.find("Sheet \"Four\" was left out: its data in the file is damaged or cut short (Xml error: "),
            line_end + 1)
      << left_out;
}

TEST(StreamWorkbook, WholeSheetRangeWithTwoCellsSendsEachRowOnlyAsFarAsItsValues) {
  // Values at A1 and XFD1048576: every row sent ends at column A or before.
  // Values at XFD1 and A1048576: the first row is 16,384 cells wide, every
  // other row sent is empty.
  const struct {
    const char* first;
    const char* last;
    std::size_t first_row_width;
  } cases[] = {{"A1", "XFD1048576", 1}, {"XFD1", "A1048576", 16384}};
  for (const auto& c : cases) {
    const std::string path = temp_path(std::string("corners-") + c.first + ".xlsx");
    write_package(path, workbook_parts({{"Wide", std::string(R"(<row r="1"><c r=")") + c.first + R"("><v>1</v></c></row><row r="1048576"><c r=")" +
                                                     c.last + R"("><v>2</v></c></row>)"}}));
    CapturingSink sink;
    ASSERT_TRUE(stream_workbook(sink, path).is_ok());
    // Rows 1 to 1048576 span the range, so total_rows counts all of them, although both cells are
    // values.
    EXPECT_EQ(json::parse(sink.events.at(0).payload)["total_rows"], 1048576);
    std::string data = "[[";
    // For XFD1, row 1 is 16383 nulls then 1, that is 16384 cells.
    for (std::size_t i = 1; i < c.first_row_width; ++i) data += "null,";
    data += "1]";
    std::string styles = "[[]";
    // 499 further empty rows make the 500 rows sent, each with an empty style row.
    for (int r = 1; r < 500; ++r) data += ",[]", styles += ",[]";
    data += "]", styles += "]";
    const std::string expected = R"({"file_path":)" + quoted(path) + R"(,"sheet_name":"Wide","data":)" + data +
                                 R"(,"styles":)" + styles + R"(,"fill_style":{},"is_last":true})";
    EXPECT_EQ(sink.events.at(1).payload, expected) << c.first;
  }
}

TEST(StreamWorkbook, RowsSentAreAsWideAsTheWidestOfThem) {
  // C2 widens every row sent to three cells; the formatted but empty D1 and
  // the value at F700, past the rows sent, do not.
  std::string cells = R"(<row r="1"><c r="A1"><v>1</v></c><c r="D1" s="1"/></row>)"
                      R"(<row r="2"><c r="C2" t="inlineStr"><is><t>x</t></is></c></row>)";
  // Row r holds r in A, so data[499], which is row 500, is [500,null,null].
  for (int r = 3; r <= 700; ++r) cells += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) + "</v></c></row>";
  cells += R"(<row r="700"><c r="F700"><v>6</v></c></row>)";
  const std::string path = temp_path("ragged.xlsx");
  write_package(path, workbook_parts({{"S", cells}}));
  CapturingSink sink;
  ASSERT_TRUE(stream_workbook(sink, path).is_ok());
  const json chunk = filled(sink.events.at(1).payload);
  ASSERT_EQ(chunk["data"].size(), 500u);
  // D1 has a style but no value, so row 1 ends at A and is then padded to the three columns set by
  // C2.
  EXPECT_EQ(chunk["data"][0], json::parse("[1,null,null]"));
  EXPECT_EQ(chunk["data"][1], json::parse(R"([null,null,"x"])"));
  EXPECT_EQ(chunk["data"][499], json::parse("[500,null,null]"));
  for (const auto& row : chunk["styles"]) ASSERT_EQ(row.size(), 3u);
}

TEST(StreamWorkbook, RowsAboveTheFirstValueMoveTheWindow) {
  // Rows written out of order: the window of 500 rows starts at the range's
  // real first row, whatever came first in the file.
  std::string cells;
  // Rows 10 to 700 come first, then row 3 with B3. The range starts at row 3, so total_rows = 700
  // - 3 + 1 = 698.
  for (int r = 10; r <= 700; ++r) cells += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) + "</v></c></row>";
  cells += R"(<row r="3"><c r="B3"><v>3</v></c></row>)";
  const std::string path = temp_path("unordered.xlsx");
  write_package(path, workbook_parts({{"S", cells}}));
  CapturingSink sink;
  ASSERT_TRUE(stream_workbook(sink, path).is_ok());
  EXPECT_EQ(json::parse(sink.events.at(0).payload)["total_rows"], 698);
  const json chunk = filled(sink.events.at(1).payload);
  ASSERT_EQ(chunk["data"].size(), 500u);
  // data[0] is row 3 and data[7] is row 10. data[499] is row 3 + 499 = 502, and the range's
  // columns are A..B.
  EXPECT_EQ(chunk["data"][0], json::parse("[null,3]"));
  EXPECT_EQ(chunk["data"][7], json::parse("[10,null]"));
  EXPECT_EQ(chunk["data"][499], json::parse("[502,null]"));
}

}  // namespace
}  // namespace qv
