// Workbooks written by another program (openpyxl, made at test time by
// tests/fixtures/reading/make_openpyxl_workbook.py) stream as expected.
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "filled_chunk.h"
#include "loading/stream_workbook.h"

namespace qv {
namespace {

using nlohmann::json;

// Each payload is parsed as JSON. "sheet-chunk" payloads are also padded by filled_chunk, so rows
// can be compared as whole rectangles, the way the page shows them. A payload that is not JSON
// makes json::parse throw, which fails the test.
struct Collected : EventSink {
  std::vector<std::pair<std::string, json>> events;
  void emit(std::string_view name, std::string payload) override {
    json parsed = json::parse(payload);
    if (name == "sheet-chunk") parsed = testing::filled_chunk(std::move(parsed));
    events.emplace_back(std::string(name), std::move(parsed));
  }
};

// The test skips, rather than fails, when the variable is unset, so it only runs where CTest has
// built the workbook first.
TEST(OpenpyxlWorkbook, StreamsValuesDatesErrorsAndStyles) {
  const char* path = std::getenv("QV_OPENPYXL_WORKBOOK");
  if (path == nullptr) GTEST_SKIP() << "QV_OPENPYXL_WORKBOOK is not set (CTest makes the workbook)";
  Collected sink;
  ASSERT_TRUE(stream_workbook(sink, path).is_ok());
  // 11 events are five sheets times a "sheet-meta" and a "sheet-chunk", plus one "file-done". So
  // events[2k] is sheet k's meta and events[2k+1] is its chunk.
  ASSERT_EQ(sink.events.size(), 11u);
  std::vector<std::string> sheets;
  for (const auto& [name, payload] : sink.events) {
    // The names come from the meta events, so the check covers workbook order, including the
    // hidden and empty sheets.
    if (name == "sheet-meta") sheets.push_back(payload["sheet_name"]);
  }
  EXPECT_EQ(sheets, (std::vector<std::string>{"Typed", "Styles", "Hidden", "Empty", "Corner"}));

  // events[0] is the meta of "Typed", whose five rows include the blank fourth row.
  EXPECT_EQ(sink.events[0].second["total_rows"], 5);
  // Dates arrive as the text of their serial number and errors as their text. The blank row is all
  // nulls only after filled_chunk pads it to the seven columns of the header.
  EXPECT_EQ(sink.events[1].second["data"], json::parse(R"([
    ["text","integer","float","bool","date","formula","error"],
    ["héllo, wörld",7,2.5,true,"45124.5",null,"#N/A"],
    ["line\nbreak",0,1e-300,false,"45351",null,"#DIV/0!"],
    [null,null,null,null,null,null,null],
    ["after a gap",null,null,null,null,null,null]])"));
  // events[3] is the chunk of "Styles". Each style object holds only the properties that cell
  // sets.
  EXPECT_EQ(sink.events[3].second["styles"], json::parse(R"([[
    {"backgroundColor":"#FFFF00","border":"1px solid #000000","color":"#FF0000","fontFamily":"Arial","fontSize":14.0,"fontStyle":"italic","fontWeight":"bold"},
    {"color":"#0070C0","strikethrough":true,"textDecoration":"underline"},
    {"fontFamily":"Calibri","fontSize":11.0,"textAlign":"right"},
    {"backgroundColor":"#00B050","fontFamily":"Calibri","fontSize":11.0,"textAlign":"center"}]])"));
  // events[5] is the chunk of "Hidden": a hidden sheet is still streamed.
  EXPECT_EQ(sink.events[5].second["data"], json::parse(R"([["secret"]])"));
  EXPECT_EQ(sink.events[6].second["total_rows"], 0);
  // events[9] is the chunk of "Corner". Its data starts at the used range's first cell, and its
  // second row is padded with null to the first row's width.
  EXPECT_EQ(sink.events[9].second["data"], json::parse(R"([[1,2],["x",null]])"));
  EXPECT_EQ(sink.events[9].second["styles"][0][0], json::parse(R"({"fontWeight":"bold"})"));
  EXPECT_EQ(sink.events[10].first, "file-done");
}

}  // namespace
}  // namespace qv
