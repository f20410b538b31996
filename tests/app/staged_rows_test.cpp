// An export's rows sent ahead in pieces ("export_preview_rows") and then taken
// by its "export_preview_data" call: the records the export receives are those
// of the same sheets sent in one call, and pieces out of order, for no export,
// past the bound or of a page that is gone leave nothing behind.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/export_preview_command.h"
#include "app/export_preview_rows_command.h"
#include "app/router.h"
#include "app/staged_export_rows.h"
#include "call_capture.h"
#include "core/page_message.h"

namespace qv {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::failed_answer;
using testing::make_call;
using testing::ok_answer;
using testing::TestCall;

// A call made from its message text, as the shell and the command host make it.
TestCall message_call(const std::string& command, const json& args, std::uint64_t page) {
  // The call is built from parsed message text rather than directly, so its args and any cells the
  // parser pulls out of them are those a real message yields; the cells are moved over separately
  // because make_call takes only the arguments.
  PageMessage message = parse_page_message(json{{"id", 1}, {"cmd", command}, {"args", args}}.dump());
  TestCall made = make_call(command, std::move(message.value["args"]));
  made.call.cells = std::move(message.cells);
  // StagedExports keys staged rows by this page number, which is how the tests check that another
  // page's export finds nothing and that drop_page and page_gone clear a page.
  made.call.page = page;
  return made;
}

// Runs export_preview_rows against whatever store it is given, so most cases use a fresh or
// bounded store of their own, and returns the reply once it has come.
Answer stage(StagedExports& store, std::uint64_t page, const json& args) {
  TestCall made = message_call("export_preview_rows", args, page);
  run_export_preview_rows(std::move(made.call), store);
  return made.reply->wait();
}

// One piece's args: the export id, the piece number (an export's pieces must start at 0 and go up
// by one), and entries each naming a sheet index with its rows and, optionally, its cellStyles.
json piece(std::uint64_t export_id, std::uint64_t number, json sheets) {
  return {{"exportId", export_id}, {"piece", number}, {"sheets", std::move(sheets)}};
}

// What the export worker received, as JSON (rows, styles and the fields that depend on them).
struct Exported {
  Answer answer;
  // Stays null when the worker never runs, as when the call is refused first; otherwise it holds
  // one object per sheet.
  json sheets;
};

Exported export_call(const json& args, std::uint64_t page) {
  // Each call gets its own Runtime, which is destroyed when export_call returns.
  Runtime runtime(1, 1);
  json received;
  TestCall made = message_call("export_preview_data", args, page);
  // The worker given here records what it receives and returns ok, so a run fed by staged pieces
  // and a run sent whole can be compared by their JSON dumps.
  run_export_preview_data(std::move(made.call), runtime,
                          [&received](EventSink&, std::vector<MultiSheetData> sheets, std::string, std::string,
                                      ExportOptions, std::vector<std::uint64_t>, std::optional<std::string>, ExportNotes*) {
                            // Reset to an array so that any run reaching the worker yields an
                            // array, even with no sheets.
                            received = json::array();
                            for (const MultiSheetData& s : sheets) {
                              // A missing sourceRows counts as 0, so here a sheet without
                              // sourceRows and one with an empty list look the same.
                              received.push_back({{"name", s.name},
                                                  {"rows", s.rows.to_strings()},
                                                  {"styles", s.cellStyles ? s.cellStyles->to_json() : json("none")},
                                                  {"sourceRows", s.sourceRows ? s.sourceRows->size() : 0}});
                            }
                            return Status::ok();
                          });
  Answer answer = made.reply->wait();
  return {answer, received};
}

// Destination, format and options are the same on every call; only sheets (and exportId, added by
// the callers) vary between runs.
json export_args(json sheets) {
  return {{"sheets", std::move(sheets)}, {"destinationPath", "/out/a.csv"}, {"format", "csv"},
          {"options", json::parse("[false,true,false,true,false,true]")}, {"columnsToInclude", json::array()}};
}

// Mixed on purpose: Styled has 4 rows but 3 style rows plus sourceRows and sorts, Plain has a null
// cellStyles, ragged and empty rows and a NUL character, Empty styles has an empty styles array,
// and No rows has neither rows nor a cellStyles key.
const json kSheets = json::parse(R"([
  {"name":"Styled","is_active":true,"rows":[["h1","h2"],["a","b"],["c","d"],["e","f"]],
   "cellStyles":[[{"fontWeight":"bold"},{}],[null,{"color":"#ff0000"}],[{"fontWeight":"bold"},null]],
   "sourceRows":[0,1,2,3],"sorts":[{"sourceColumn":0,"direction":"asc","keys":["h1","a","c","e"]}]},
  {"name":"Plain","is_active":false,"rows":[["x",""],[],["y"],["\u0000z"]],"cellStyles":null},
  {"name":"Empty styles","is_active":false,"rows":[["only"]],"cellStyles":[]},
  {"name":"No rows","is_active":false,"rows":[]}
])");

// The sheets' rows and style rows from `from` on, `per_piece` rows at a time across
// sheets; the call keeps the rows before `from` (and says whether a sheet has styles).
std::pair<std::vector<json>, json> cut(std::size_t from, std::size_t per_piece) {
  // Worked example, cut(1, 3): each sheet keeps its row 0 in the call; piece 0 is sheet 0's rows 1
  // to 3 with style rows 1 and 2, and piece 1 is sheet 1's rows 1 to 3; Empty styles and No rows
  // have nothing past row 0.
  std::vector<json> pieces;
  // Starting from a copy keeps names, sourceRows, sorts and a null or missing cellStyles as they
  // are; only rows, and cellStyles when it is an array, are emptied and refilled with the kept
  // rows.
  json call_sheets = kSheets;
  json entries = json::array();
  std::size_t in_piece = 0;
  for (std::size_t s = 0; s < kSheets.size(); ++s) {
    const json& rows = kSheets[s]["rows"];
    // A null cellStyles (Plain) or a missing one (No rows) counts as unstyled, so those sheets'
    // entries get no cellStyles key at all.
    const bool styled = kSheets[s].contains("cellStyles") && kSheets[s]["cellStyles"].is_array();
    const json styles = styled ? kSheets[s]["cellStyles"] : json::array();
    json& own = call_sheets[s];
    own["rows"] = json::array();
    if (styled) own["cellStyles"] = json::array();
    // Runs to the longer of the two lists, so that neither rows nor style rows lying past the
    // other list's end are lost.
    for (std::size_t r = 0; r < std::max(rows.size(), styles.size()); ++r) {
      const bool kept = r < from;
      // A piece is closed only when another row has to go into a full one, so no piece is ever
      // pushed empty; the last, partial piece is pushed after the loop.
      if (!kept && in_piece == per_piece) {
        pieces.push_back(std::exchange(entries, json::array()));
        in_piece = 0;
      }
      json* target = &own;
      if (!kept) {
        // A new entry starts when the piece has none yet or its last entry is for another sheet,
        // so one piece can carry several sheets, always in sheet order.
        if (entries.empty() || entries.back()["sheet"] != s) {
          entries.push_back({{"sheet", s}, {"rows", json::array()}});
          if (styled) entries.back()["cellStyles"] = json::array();
        }
        target = &entries.back();
        ++in_piece;
      }
      // The row and its style row are pushed separately, because Styled's row 3 has no style row.
      if (r < rows.size()) (*target)["rows"].push_back(rows[r]);
      if (r < styles.size()) (*target)["cellStyles"].push_back(styles[r]);
    }
  }
  if (!entries.empty()) pieces.push_back(entries);
  return {pieces, call_sheets};
}

TEST(StagedExportRows, PiecesMakeTheRecordsOfTheSameSheetsSentInOneCall) {
  const Exported whole = export_call(export_args(kSheets), 7001);
  ASSERT_EQ(whole.answer, ok_answer("null"));
  ASSERT_EQ(whole.sheets.size(), kSheets.size());
  struct Cut {
    std::size_t kept_in_call;
    std::size_t rows_per_piece;
  };
  // With Cut{0, 100} every row goes into a single piece and the call keeps none; with Cut{0, 1}
  // each piece holds one row, so one sheet's rows are spread over many pieces.
  for (const Cut c : {Cut{0, 100}, Cut{0, 1}, Cut{0, 2}, Cut{1, 3}, Cut{2, 1}}) {
    auto [pieces, call_sheets] = cut(c.kept_in_call, c.rows_per_piece);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      // The export call takes no store argument, so the pieces are staged in the shared store,
      // from which the call takes them.
      ASSERT_EQ(stage(StagedExports::shared(), 7001, piece(3, k, pieces[k])), ok_answer("null"));
    }
    json args = export_args(call_sheets);
    args["exportId"] = 3;
    const Exported staged = export_call(args, 7001);
    EXPECT_EQ(staged.answer, ok_answer("null")) << c.kept_in_call << "/" << c.rows_per_piece;
    EXPECT_EQ(staged.sheets.dump(), whole.sheets.dump()) << c.kept_in_call << "/" << c.rows_per_piece;
    // Taken by the call: a second call finds nothing staged.
    EXPECT_EQ(export_call(args, 7001).answer, failed_answer("No rows are staged for export 3"));
  }
  // Every cut's rows were taken by its export call, so nothing remains staged in the shared store.
  EXPECT_EQ(StagedExports::shared().staged_bytes(), 0u);
}

TEST(StagedExportRows, TheExportCallRefusesRowsItCannotTakeAndDropsThem) {
  StagedExports& store = StagedExports::shared();
  const json rows = json::parse(R"([{"sheet":0,"rows":[["h"],["1"]]}])");
  const json one_sheet = json::parse(R"([{"name":"S","is_active":true,"rows":[]}])");
  struct Case {
    const char* name;
    json staged;          // the piece's sheets
    json call_sheets;
    std::uint64_t page;   // of the export call
    Answer answer;
  };
  const std::vector<Case> cases = {
      {"another page's export", rows, one_sheet, 7099, failed_answer("No rows are staged for export 5")},
      {"rows for a sheet the call lacks", json::parse(R"([{"sheet":0,"rows":[["h"]]},{"sheet":2,"rows":[["x"]]}])"),
       one_sheet, 7002, failed_answer("Rows were staged for sheet 2 of export 5, but the export has 1 sheets")},
      // The staged rows join the call's before its checks: one source row per row.
      {"a sheet record that does not fit them", rows,
       json::parse(R"([{"name":"S","is_active":true,"rows":[],"sourceRows":[0]}])"), 7002,
       failed_answer("invalid args `sheets` for command `export_preview_data`: invalid length 1, expected "
                     "sourceRows with 2 elements, one per row")},
  };
  for (const Case& c : cases) {
    // Staging always happens on page 7002; only the export call's page varies from case to case.
    ASSERT_EQ(stage(store, 7002, piece(5, 0, c.staged)), ok_answer("null")) << c.name;
    json args = export_args(c.call_sheets);
    args["exportId"] = 5;
    EXPECT_EQ(export_call(args, c.page).answer, c.answer) << c.name;
    // The store is checked only for calls made from the staging page, where a refusal also drops
    // the rows; in the 7099 case the rows stay staged until drop_page clears them before the next
    // case.
    if (c.page == 7002) EXPECT_EQ(store.staged_bytes(), 0u) << c.name;
    store.drop_page(7002);
  }
  EXPECT_EQ(store.staged_bytes(), 0u);
}

TEST(StagedExportRows, PiecesOutOfOrderOrForNoExportAreRefusedAndLeaveNothing) {
  const json a = json::parse(R"([{"sheet":0,"rows":[["a"]]}])");
  const json b = json::parse(R"([{"sheet":1,"rows":[["b"]]}])");
  struct Step {
    json args;
    Answer answer;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::string wrapped = "invalid args `sheets` for command `export_preview_rows`: ";
  const std::vector<Case> cases = {
      {"a piece before its export", {{piece(1, 1, a), failed_answer("No rows are staged for export 1: its pieces "
                                                                    "begin with piece 0, not 1")}}},
      {"a piece skipped",
       {{piece(1, 0, a), ok_answer("null")},
        {piece(1, 2, a), failed_answer("Piece 2 of export 1 came out of order: piece 1 was due")},
        // The export went with the refusal.
        {piece(1, 1, a), failed_answer("No rows are staged for export 1: its pieces begin with piece 0, not 1")}}},
      {"a piece sent twice",
       {{piece(1, 0, a), ok_answer("null")},
        {piece(1, 1, a), ok_answer("null")},
        {piece(1, 1, a), failed_answer("Piece 1 of export 1 came out of order: piece 2 was due")}}},
      {"a sheet before one staged",
       {{piece(1, 0, b), ok_answer("null")},
        {piece(1, 1, a), failed_answer("Rows of sheet 0 came after rows of sheet 1 in export 1: the sheets' rows "
                                       "must come in sheet order")}}},
      {"a sheet far past the others (no room is made for the sheets between)",
       {{piece(1, 0, json::parse(R"([{"sheet":1000000000000,"rows":[["a"]]}])")), ok_answer("null")}}},
      // The rows' texts are those of the export call's.
      {"a number for a text",
       {{piece(1, 0, a), ok_answer("null")},
        {piece(1, 1, json::parse(R"([{"sheet":0,"rows":[["a",1]]}])")),
         failed_answer(wrapped + "invalid type: integer `1`, expected a string")}}},
      {"styles that are not rows",
       {{piece(1, 0, json::parse(R"([{"sheet":0,"rows":[],"cellStyles":[7]}])")),
         failed_answer(wrapped + "invalid type: integer `7`, expected a sequence")}}},
      {"no sheet position",
       {{piece(1, 0, json::parse(R"([{"rows":[["a"]]}])")), failed_answer(wrapped + "missing field `sheet`")}}},
      {"no piece number",
       {{piece(1, 0, a), ok_answer("null")},
        {json{{"exportId", 1}, {"sheets", a}}, failed_answer("invalid args `piece` for command `export_preview_rows`: "
                                                             "command export_preview_rows missing required key piece")}}},
  };
  for (const Case& c : cases) {
    // A fresh store for each case keeps any case's leftovers out of the next one.
    StagedExports store;
    for (const Step& step : c.steps) EXPECT_EQ(stage(store, 1, step.args), step.answer) << c.name;
    // After a refused last step nothing of the export is left: in "a piece skipped", refusing
    // piece 2 also dropped piece 0, so piece 1 is then refused as though it began the export.
    if (!c.steps.back().answer.ok) EXPECT_EQ(store.staged_bytes(), 0u) << c.name;
  }
}

TEST(StagedExportRows, StagedRowsAreBoundedAndGoWithTheirPage) {
  const json row = json::parse(R"([{"sheet":0,"rows":[["0123456789012345678901234567890123456789"]]}])");
  // A small bound, so that a few one-row pieces are enough to reach it.
  StagedExports store(1000);
  ASSERT_EQ(stage(store, 1, piece(1, 0, row)), ok_answer("null"));
  // The staged size of one 40-character row is more than its 40 bytes of text, so it is measured
  // here rather than assumed.
  const std::size_t one_row = store.staged_bytes();
  ASSERT_GT(one_row, 40u);
  // Another page's export counts against the same bound.
  ASSERT_EQ(stage(store, 2, piece(1, 0, row)), ok_answer("null"));
  // Keeps adding pieces to page 1's export until one is refused; the cap of 99 pieces keeps a
  // store that never refuses from looping forever.
  std::uint64_t next = 1;
  Answer answer = ok_answer("null");
  while (answer.ok && next < 100) answer = stage(store, 1, piece(1, next++, row));
  EXPECT_EQ(answer, failed_answer("The rows sent for export 1 would take more than the 0 MiB the program holds for "
                                  "exports under way"));
  // The refusal dropped page 1's whole export, not only the refused piece.
  EXPECT_EQ(store.staged_bytes(), one_row);  // page 2's row alone

  // A page's new export drops what it staged before; a page that is gone leaves nothing.
  ASSERT_EQ(stage(store, 1, piece(4, 0, row)), ok_answer("null"));
  ASSERT_EQ(stage(store, 1, piece(5, 0, row)), ok_answer("null"));
  // Export 5 replaced page 1's export 4, so the total is export 5's row plus page 2's row.
  EXPECT_EQ(store.staged_bytes(), 2 * one_row);
  EXPECT_EQ(stage(store, 1, piece(4, 1, row)).text, "No rows are staged for export 4: its pieces begin with piece 0, not 1");
  store.drop_page(1);
  store.drop_page(2);
  EXPECT_EQ(store.staged_bytes(), 0u);

  // Sheets without rows count against the bound as well.
  json empty_sheets = json::array();
  // A hundred entries with no rows still go over the bound, and the refusal leaves the store
  // empty.
  for (int s = 0; s < 100; ++s) empty_sheets.push_back({{"sheet", s}, {"rows", json::array()}});
  EXPECT_FALSE(stage(store, 1, piece(6, 0, empty_sheets)).ok);
  EXPECT_EQ(store.staged_bytes(), 0u);

  // The router's store forgets a page when the shell says it is gone.
  ASSERT_EQ(stage(StagedExports::shared(), 7003, piece(1, 0, row)), ok_answer("null"));
  // page_gone is what the router is told when a page goes; it clears that page from the shared
  // store.
  page_gone(7003);
  EXPECT_EQ(StagedExports::shared().staged_bytes(), 0u);
}

}  // namespace
}  // namespace qv
