// Reading command arguments and the export records from the page's JSON, and
// the failure texts the page receives.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/records_from_json.h"
#include "app/router.h"
#include "call_capture.h"
#include "core/page_message.h"

namespace qv {
namespace {

using nlohmann::json;
using testing::make_call;

// Empty `failure`: the record reads.
struct RecordCase {
  // JSON text of one record; the test parses it before any reader sees it, so every case must be
  // well-formed JSON.
  const char* input;
  // Compared whole with the Result's message, so the wording, backticks and escaped quotes must
  // match exactly.
  std::string failure;
};

// Turns a successful read into the empty string, so a single EXPECT_EQ covers both accepted and
// rejected records; the two overloads differ only in the result type.
std::string failure_of(const Result<ExportOptions>& read) { return read ? "" : read.message(); }
std::string failure_of(const Result<MultiSheetData>& read) { return read ? "" : read.message(); }

// One sheet record read both ways the back end meets it: inside an export
// call's message, whose rows and styles are read while the message is parsed,
// and as parsed JSON.
struct SheetReads {
  // The sheet read with the message's cell store, where parse_page_message already put the
  // record's rows and styles.
  Result<MultiSheetData> in_message;
  // The same record read from json::parse alone, with no cell store.
  Result<MultiSheetData> parsed;
  bool read_ahead;  // the message's reader took rows or styles of the record
};

// Wraps the record as the only element of args.sheets in an export_preview_data message, the place
// where the message parser reads rows and styles ahead, then reads the record a second time from
// plain parsed JSON so the two results can be compared.
SheetReads read_sheet_both_ways(const std::string& record) {
  PageMessage message =
      parse_page_message(R"({"id":1,"cmd":"export_preview_data","args":{"sheets":[)" + record + "]}}");
  // Taken before multi_sheet_data_from_json runs, so it shows only what parse_page_message itself
  // stored in message.cells.
  const bool read_ahead = !message.cells.texts.empty() || !message.cells.styles.empty();
  // Reads the record back out of the parsed message's value tree while handing over the cell store
  // that was filled during parsing.
  auto in_message = multi_sheet_data_from_json(message.value["args"]["sheets"][0], &message.cells);
  return {std::move(in_message), multi_sheet_data_from_json(json::parse(record)), read_ahead};
}

// Option records are accepted as an object in any key order, with unknown keys ignored and a
// doubled key taking its last value, or as an array of exactly six booleans; every other shape
// fails with a fixed text.
TEST(ExportOptionsFromJson, AcceptsAndRejectsAsThePageSendsThem) {
  // A five-element array reports the count it expected, while a seven-element one reports "fewer
  // elements"; a missing key is reported by name, and a wrong type names the value it met, such as
  // the float 1.0 given for autoSizeColumns.
  const std::vector<RecordCase> cases = {
      {R"({"autoSizeColumns":true,"freezeHeader":false,"includeHeader":true,"skipDuplicates":false,
          "skipEmptyColumns":false,"skipEmptyRows":true})", ""},
      {R"({"skipDuplicates":false,"skipEmptyRows":true,"skipEmptyColumns":false,"includeHeader":true,
          "freezeHeader":false,"autoSizeColumns":true,"somethingElse":[1,2]})", ""},
      {"[false, true, false, true, false, true]", ""},
      // A doubled key holds the value written last.
      {R"({"skipDuplicates":5,"skipEmptyRows":true,"skipEmptyColumns":false,"includeHeader":true,
          "freezeHeader":false,"autoSizeColumns":true,"skipDuplicates":false})", ""},
      {R"({"skipDuplicates":false,"skipEmptyRows":true,"skipEmptyColumns":false,"includeHeader":true,
          "autoSizeColumns":true})", "missing field `freezeHeader`"},
      {R"({"skipDuplicates":null,"skipEmptyRows":true,"skipEmptyColumns":false,"includeHeader":true,
          "freezeHeader":false,"autoSizeColumns":true})", "invalid type: null, expected a boolean"},
      // Keys are visited in byte order: autoSizeColumns fails before skipDuplicates.
      {R"({"skipDuplicates":"no","autoSizeColumns":1.0})", "invalid type: floating point `1.0`, expected a boolean"},
      {"{}", "missing field `skipDuplicates`"},
      {"[false, true, false, true, false]", "invalid length 5, expected struct ExportOptions with 6 elements"},
      {"[false, true, false, true, false, true, true]", "invalid length 7, expected fewer elements in array"},
      {"[true, 1]", "invalid type: integer `1`, expected a boolean"},
      {"[]", "invalid length 0, expected struct ExportOptions with 6 elements"},
      {R"("all")", "invalid type: string \"all\", expected struct ExportOptions"},
      {"null", "invalid type: null, expected struct ExportOptions"},
      {"2.5", "invalid type: floating point `2.5`, expected struct ExportOptions"},
  };
  // The input is streamed into the failure message so a failing case names its record.
  for (const RecordCase& c : cases) {
    EXPECT_EQ(failure_of(export_options_from_json(json::parse(c.input))), c.failure) << c.input;
  }
}

// The array form maps by position in the order skipDuplicates, skipEmptyRows, skipEmptyColumns,
// includeHeader, freezeHeader, autoSizeColumns: [true,false,true,false,true,false] must read the
// same as the object that sets those six keys to the same values in a shuffled order.
TEST(ExportOptionsFromJson, ObjectAndArrayFormsReadTheSameFields) {
  auto from_array = export_options_from_json(json::parse("[true, false, true, false, true, false]"));
  auto from_object = export_options_from_json(json::parse(
      R"({"freezeHeader":true,"autoSizeColumns":false,"skipEmptyColumns":true,"skipDuplicates":true,
          "includeHeader":false,"skipEmptyRows":false})"));
  // Loops over pointers to both results so each field check is written once and runs once per
  // form.
  for (const auto* read : {&from_array, &from_object}) {
    // Stops this test when either form fails to read, since value() below needs a success.
    ASSERT_TRUE(*read);
    const ExportOptions& o = read->value();
    EXPECT_TRUE(o.skipDuplicates);
    EXPECT_FALSE(o.skipEmptyRows);
    EXPECT_TRUE(o.skipEmptyColumns);
    EXPECT_FALSE(o.includeHeader);
    EXPECT_TRUE(o.freezeHeader);
    EXPECT_FALSE(o.autoSizeColumns);
  }
}

// Every sheet record is read both through a page message and from parsed JSON, and both reads must
// reject it with the same first error or accept it.
TEST(MultiSheetDataFromJson, AcceptsAndRejectsAsThePageSendsThem) {
  // Only the outer cellStyles list and each of its rows must be sequences; a single style may be
  // an object, null, a number or a string. The array form needs exactly four elements, with null
  // in place of absent styles.
  const std::vector<RecordCase> cases = {
      {R"({"name":"S","is_active":true,"rows":[["a","b"],[]]})", ""},
      {R"({"name":"S","is_active":true,"rows":[],"cellStyles":null})", ""},
      {R"({"name":"S","is_active":false,"rows":[["a"]],"cellStyles":[[{"color":"#ff0000"},null,5,"x"]]})", ""},
      {R"({"name":"S","is_active":false,"rows":[],"unknown":{"deep":[1]}})", ""},
      {R"(["S", true, [["a"]], null])", ""},
      {R"({"name":3,"rows":5})", "invalid type: integer `3`, expected a string"},
      {R"({"name":"S"})", "missing field `is_active`"},
      {R"({"name":"S","is_active":true})", "missing field `rows`"},
      {R"({"name":"S","is_active":true,"rows":[[1]]})", "invalid type: integer `1`, expected a string"},
      {R"({"name":"S","is_active":true,"rows":[null]})", "invalid type: null, expected a sequence"},
      {R"({"name":"S","is_active":true,"rows":"a,b"})", "invalid type: string \"a,b\", expected a sequence"},
      {R"({"name":"S","is_active":"yes","rows":[]})", "invalid type: string \"yes\", expected a boolean"},
      // cellStyles sorts first, so it fails before name is looked at.
      {R"({"name":5,"cellStyles":{}})", "invalid type: map, expected a sequence"},
      {R"({"name":"S","is_active":true,"rows":[],"cellStyles":[7]})", "invalid type: integer `7`, expected a sequence"},
      {R"(["S", true, [["a"]]])", "invalid length 3, expected struct MultiSheetData with 4 elements"},
      {R"(["S", true, [], null, 1])", "invalid length 5, expected fewer elements in array"},
      {R"([false])", "invalid type: boolean `false`, expected a string"},
      {R"("Sheet1")", "invalid type: string \"Sheet1\", expected struct MultiSheetData"},
      // The first wrong element of the rows or styles, wherever it lies.
      {R"({"name":"S","is_active":true,"rows":[["a"],["b"],{"c":[1]}]})", "invalid type: map, expected a sequence"},
      {R"({"name":"S","is_active":true,"rows":[["a"],"b"]})", "invalid type: string \"b\", expected a sequence"},
      {R"({"name":"S","is_active":true,"rows":[["a",["b"]]]})", "invalid type: sequence, expected a string"},
      {R"({"name":"S","is_active":true,"rows":[["a",{"b":"c"}]]})", "invalid type: map, expected a string"},
      {R"({"name":"S","is_active":true,"rows":[["a"],["b",true,1]]})", "invalid type: boolean `true`, expected a string"},
      {R"({"name":"S","is_active":true,"rows":[["a",2.50]]})", "invalid type: floating point `2.5`, expected a string"},
      {R"({"name":"S","is_active":true,"rows":[["a",-3,null]]})", "invalid type: integer `-3`, expected a string"},
      {R"({"name":"S","is_active":true,"rows":[],"cellStyles":[[{}],{"a":[1]}]})", "invalid type: map, expected a sequence"},
      {R"({"name":"S","is_active":true,"rows":[],"cellStyles":[[],"x"]})", "invalid type: string \"x\", expected a sequence"},
      {R"({"name":"S","is_active":true,"rows":[[1]],"cellStyles":[3]})", "invalid type: integer `3`, expected a sequence"},
      // rows sorts before the check for missing fields; a doubled key holds
      // the value written last.
      {R"({"name":"S","rows":[["a",1]]})", "invalid type: integer `1`, expected a string"},
      {R"({"name":"S","is_active":true,"rows":[[1]],"rows":[["a"]]})", ""},
      {R"({"name":"S","is_active":true,"rows":[["a"]],"rows":[[1]]})", "invalid type: integer `1`, expected a string"},
  };
  // Checking both reads against one expected text means the message-time reader must find the same
  // first wrong element as the parsed-JSON reader, even deep inside rows or styles.
  for (const RecordCase& c : cases) {
    const SheetReads read = read_sheet_both_ways(c.input);
    EXPECT_EQ(failure_of(read.parsed), c.failure) << c.input;
    EXPECT_EQ(failure_of(read.in_message), c.failure) << c.input;
  }
}

// Records that the message parser reads ahead must come out identical to the parsed-JSON read,
// including escapes, a NUL, characters past ASCII and nested or repeated styles.
TEST(MultiSheetDataFromJson, ReadsTheSameRecordFromTheMessageAsFromParsedJson) {
  const char* records[] = {
      // Texts with escapes, a NUL and characters past ASCII; styles nested,
      // repeated, empty (null), numbers in both forms, and styles that are not objects.
      R"({"name":"S","is_active":true,"rows":[["h\"1\"","\u0000x","\u00e9\ud83d\ude00",""],[],["a\nb"]],
          "cellStyles":[[{"fontWeight":"bold","border":{"w":[1,2.0,null,true]}},{},null,{"fontWeight":"bold"}],
                        [],[{"fontSize":14},{"fontSize":14.0},[{"a":{}}],"x",-1,{"fontWeight":"bold"}]]})",
      R"({"cellStyles":null,"rows":[["only"]],"name":"T","is_active":false,"sorts":null})",
      R"({"name":"S","is_active":true,"rows":[[]],"cellStyles":[[]]})",
  };
  for (const char* record : records) {
    const SheetReads read = read_sheet_both_ways(record);
    // Each of these records must actually go through the read-ahead path; otherwise the comparison
    // below would only compare the parsed-JSON reader with itself.
    EXPECT_TRUE(read.read_ahead) << record;
    ASSERT_TRUE(read.parsed) << record << ": " << read.parsed.message();
    ASSERT_TRUE(read.in_message) << record << ": " << read.in_message.message();
    const MultiSheetData& ahead = read.in_message.value();
    const MultiSheetData& parsed = read.parsed.value();
    // Rows are compared as plain strings, and styles through to_json().dump(), so the dumped style
    // text must match character for character, not just by meaning.
    EXPECT_EQ(ahead.rows.to_strings(), parsed.rows.to_strings()) << record;
    // Both reads must agree on whether styles exist before the dumps are compared; the dump is
    // only taken when the parsed read has styles.
    ASSERT_EQ(ahead.cellStyles.has_value(), parsed.cellStyles.has_value()) << record;
    if (parsed.cellStyles) EXPECT_EQ(ahead.cellStyles->to_json().dump(), parsed.cellStyles->to_json().dump()) << record;
  }
  // Each distinct style is kept once: null, the two bold ones, and the rest.
  const SheetReads first = read_sheet_both_ways(records[0]);
  // distinct_styles counts kept styles across all rows, so the bold style repeated in the first
  // and third style rows counts once.
  EXPECT_EQ(first.in_message.value().cellStyles->distinct_styles(), 8u);
  EXPECT_EQ(first.in_message.value().rows[0][1], std::string_view("\0x", 2));
}

// A read keeps the sheet's name, active flag, rows and styles as sent, and leaves the styles empty
// whenever none were given.
TEST(MultiSheetDataFromJson, KeepsRowsAndStylesAsSent) {
  auto with_styles = multi_sheet_data_from_json(
      json::parse(R"({"name":"Q1","is_active":true,"rows":[["h"],["v","w"]],"cellStyles":[[{"fontWeight":"bold"}],[null,3]]})"));
  ASSERT_TRUE(with_styles);
  EXPECT_EQ(with_styles.value().name, "Q1");
  EXPECT_TRUE(with_styles.value().is_active);
  EXPECT_EQ(with_styles.value().rows.to_strings(), (std::vector<std::vector<std::string>>{{"h"}, {"v", "w"}}));
  ASSERT_TRUE(with_styles.value().cellStyles.has_value());
  // The dump matching the input text shows that null and the bare number 3 keep their places in
  // the style rows instead of being dropped.
  EXPECT_EQ(with_styles.value().cellStyles->to_json().dump(), R"([[{"fontWeight":"bold"}],[null,3]])");

  // Three spellings of "no styles" (no key, the array form's null fourth element, an explicit
  // null) all leave cellStyles without a value.
  for (const char* without : {R"({"name":"a","is_active":false,"rows":[]})", R"(["a", false, [], null])",
                              R"({"name":"a","is_active":false,"rows":[],"cellStyles":null})"}) {
    auto read = multi_sheet_data_from_json(json::parse(without));
    ASSERT_TRUE(read) << without;
    EXPECT_FALSE(read.value().cellStyles.has_value()) << without;
  }
}

// The optional continuation fields are read and checked against the record's own rows, and a
// record without them reads as a plain sheet.
TEST(MultiSheetDataFromJson, ReadsAndChecksTheContinuationFields) {
  // rowsHeldBack must be a non-negative integer, so 2.0 fails even though it is whole.
  // sourceColumns needs one entry per header cell and sourceRows one per row, and each sort's keys
  // need one per row. A direction other than "asc" or "desc", or an unknown operation kind, is
  // rejected by value.
  const std::vector<RecordCase> cases = {
      {R"({"name":"S","is_active":true,"rows":[["a","b"],["1","2"]],"rowsHeldBack":1500,
          "sourceColumns":[1,null],"sourceRows":[0,null],
          "sorts":[{"sourceColumn":1,"direction":"desc","keys":[null,"2"]}]})", ""},
      {R"({"name":"S","is_active":true,"rows":[["a"]],"rowsHeldBack":null,"sourceColumns":null,
          "sourceRows":null,"sorts":null})", ""},
      {R"({"name":"S","is_active":true,"rows":[],"rowsHeldBack":-1})",
       "invalid value: integer `-1`, expected an unsigned 64-bit integer"},
      {R"({"name":"S","is_active":true,"rows":[],"rowsHeldBack":2.0})",
       "invalid type: floating point `2.0`, expected an unsigned 64-bit integer"},
      {R"({"name":"S","is_active":true,"rows":[["a"]],"sourceColumns":["0"]})",
       "invalid type: string \"0\", expected an unsigned 64-bit integer"},
      {R"({"name":"S","is_active":true,"rows":[["a","b"]],"sourceColumns":[0]})",
       "invalid length 1, expected sourceColumns with 2 elements, one per header cell"},
      {R"({"name":"S","is_active":true,"rows":[["a"],["b"]],"sourceRows":[0]})",
       "invalid length 1, expected sourceRows with 2 elements, one per row"},
      {R"({"name":"S","is_active":true,"rows":[["a"]],"sorts":[{"sourceColumn":0,"direction":"up","keys":[null]}]})",
       "invalid value: string \"up\", expected \"asc\" or \"desc\""},
      {R"({"name":"S","is_active":true,"rows":[["a"]],"sorts":[{"sourceColumn":0,"direction":"asc"}]})",
       "missing field `keys`"},
      {R"({"name":"S","is_active":true,"rows":[["a"],["b"]],"sorts":[{"sourceColumn":0,"direction":"asc","keys":[null]}]})",
       "invalid length 1, expected sort keys with 2 elements, one per row"},
      {R"({"name":"S","is_active":true,"rows":[["a"]],"sorts":["asc"]})",
       "invalid type: string \"asc\", expected struct SheetSort"},
      {R"({"name":"S","is_active":true,"rows":[["a"]],"operations":[{"kind":"moveRow","index":1}]})",
       "invalid value: string \"moveRow\", expected \"insertRow\", \"deleteRow\", \"insertColumn\", \"deleteColumn\" or \"sort\""},
      {R"({"name":"S","is_active":true,"rows":[["a"]],"operations":[{"kind":"sort","index":0,"direction":"asc"}]})",
       "missing field `keys`"},
      {R"({"name":"S","is_active":true,"rows":[["a"]],"operations":[{"kind":"insertRow"}]})", "missing field `index`"},
      // The array form keeps its four fields.
      {R"(["S", true, [], null, 0])", "invalid length 5, expected fewer elements in array"},
  };
  // Each record is read from parsed JSON only; the message path is covered by the tests above.
  for (const RecordCase& c : cases) {
    EXPECT_EQ(failure_of(multi_sheet_data_from_json(json::parse(c.input))), c.failure) << c.input;
  }

  auto read = multi_sheet_data_from_json(json::parse(
      R"({"name":"S","is_active":true,"rows":[["a","b"],["1","2"]],"rowsHeldBack":1500,
          "sourceColumns":[1,null],"sourceRows":[0,null],"sorts":[{"sourceColumn":null,"direction":"asc",
          "keys":[null,null]},{"sourceColumn":1,"direction":"desc","keys":[null,"2"]}]})"));
  ASSERT_TRUE(read);
  const MultiSheetData& sheet = read.value();
  // 1500 is kept exactly as an unsigned count.
  EXPECT_EQ(sheet.rowsHeldBack, 1500u);
  EXPECT_EQ(sheet.sourceColumns, (SourcePositions{1, std::nullopt}));
  EXPECT_EQ(sheet.sourceRows, (SourcePositions{0, std::nullopt}));
  ASSERT_EQ(sheet.sorts.size(), 2u);
  // A null sourceColumn reads as an empty optional, and "asc" reads as descending false.
  EXPECT_EQ(sheet.sorts[0].sourceColumn, std::nullopt);
  EXPECT_FALSE(sheet.sorts[0].descending);
  EXPECT_EQ(sheet.sorts[1].sourceColumn, std::optional<std::uint64_t>(1));
  EXPECT_TRUE(sheet.sorts[1].descending);
  EXPECT_EQ(sheet.sorts[1].keys, (std::vector<std::optional<std::string>>{std::nullopt, "2"}));

  auto plain = multi_sheet_data_from_json(json::parse(R"({"name":"S","is_active":true,"rows":[["a"]]})"));
  ASSERT_TRUE(plain);
  // With no continuation fields, rowsHeldBack defaults to 0, the three optionals stay empty and
  // sorts is an empty vector.
  EXPECT_EQ(plain.value().rowsHeldBack, 0u);
  EXPECT_FALSE(plain.value().sourceColumns || plain.value().sourceRows || !plain.value().sorts.empty() ||
               plain.value().operations);

  // The grid's operations, in their order.
  auto operated = multi_sheet_data_from_json(json::parse(
      R"({"name":"S","is_active":true,"rows":[["a"],["b"]],"operations":[{"kind":"insertRow","index":2},
          {"kind":"sort","index":0,"direction":"desc","keys":[null,"b","x"]},{"kind":"deleteColumn","index":1}]})"));
  ASSERT_TRUE(operated);
  ASSERT_TRUE(operated.value().operations);
  const auto& operations = *operated.value().operations;
  ASSERT_EQ(operations.size(), 3u);
  EXPECT_EQ(operations[0].kind, SheetOperation::Kind::InsertRow);
  EXPECT_EQ(operations[0].index, 2u);
  EXPECT_EQ(operations[1].kind, SheetOperation::Kind::Sort);
  EXPECT_TRUE(operations[1].descending);
  EXPECT_EQ(operations[1].keys, (std::vector<std::optional<std::string>>{std::nullopt, "b", "x"}));
  EXPECT_EQ(operations[2].kind, SheetOperation::Kind::DeleteColumn);
}

// Whole calls through the router: the text the page receives when an argument
// is missing or malformed.
struct CallCase {
  // Routed through route_command as a whole page call, with the args text parsed into JSON first.
  const char* command;
  const char* args;
  // The exact message the page receives in a failed answer.
  std::string failure;
};

// A complete and valid options record, so the cases built on it can reach the keys read after
// options.
const char* kOptions =
    R"({"skipDuplicates":false,"skipEmptyRows":true,"skipEmptyColumns":false,"includeHeader":true,"freezeHeader":false,"autoSizeColumns":true})";

// Places kOptions between the two pieces so each case only spells out the keys it changes.
std::string with_options(const std::string& before, const std::string& after) {
  return before + kOptions + after;
}

TEST(CommandArguments, FailuresNameTheKeyTheCommandAndTheReason) {
  // Both starting records list no sheets or source files, so a batch call that gets past argument
  // reading ends on the empty source list rather than on any export work.
  const std::string preview_start = R"({"sheets":[],"destinationPath":"/tmp/out.csv","format":"csv","options":)";
  const std::string batch_start =
      R"({"sourcePaths":[],"destinationPath":"/tmp/out.csv","format":"csv","columns":[0,1],"options":)";
  // Kept in a vector built before cases, because cases holds c_str pointers into these strings and
  // they must stay alive and unmoved for the whole loop.
  const std::vector<std::string> args_texts = {
      with_options(preview_start, R"(,"columnsToInclude":[0],"sourcePath":5})"),
      with_options(preview_start, R"(,"columnsToInclude":[-1]})"),
      with_options(preview_start, R"(,"columnsToInclude":[1.0]})"),
      with_options(preview_start, R"(,"columnsToInclude":[18446744073709551616]})"),
      with_options(preview_start, R"(})"),
      with_options(batch_start, R"(,"totalRows":4294967296})"),
      with_options(batch_start, R"(,"totalRows":4294967295,"cellStyles":5})"),
      with_options(batch_start, R"(,"totalRows":10})"),
      with_options(batch_start, R"(,"totalRows":10,"cellStyles":null})"),
      with_options(batch_start, R"(,"totalRows":10,"cellStyles":[[{"color":"red"},null]]})"),
  };
  // Each failure names the key, the command and the reason. Keys are matched case-sensitively, so
  // "Path" reads as path missing, and null args read as every key missing. Keys are checked in a
  // set order: sheets fails before options is looked at, and sourcePath fails only after
  // columnsToInclude passes.
  const std::vector<CallCase> cases = {
      {"read_excel", "{}", "invalid args `path` for command `read_excel`: command read_excel missing required key path"},
      {"read_excel", R"({"Path":"a.csv"})",
       "invalid args `path` for command `read_excel`: command read_excel missing required key path"},
      {"read_excel", "null", "invalid args `path` for command `read_excel`: command read_excel missing required key path"},
      {"scan_directory", R"({"path":["a"]})",
       "invalid args `path` for command `scan_directory`: invalid type: sequence, expected a string"},
      {"export_preview_data", R"({"sheets":[{"name":3,"rows":5}]})",
       "invalid args `sheets` for command `export_preview_data`: invalid type: integer `3`, expected a string"},
      {"export_preview_data", R"({"sheets":{},"options":3})",
       "invalid args `sheets` for command `export_preview_data`: invalid type: map, expected a sequence"},
      {"export_preview_data", R"({"sheets":[],"destinationPath":"x","format":"csv","columnsToInclude":[]})",
       "invalid args `options` for command `export_preview_data`: command export_preview_data missing required key "
       "options"},
      {"export_preview_data", args_texts[0].c_str(),
       "invalid args `sourcePath` for command `export_preview_data`: invalid type: integer `5`, expected a string"},
      {"export_preview_data", args_texts[1].c_str(),
       "invalid args `columnsToInclude` for command `export_preview_data`: invalid value: integer `-1`, expected an "
       "unsigned 64-bit integer"},
      {"export_preview_data", args_texts[2].c_str(),
       "invalid args `columnsToInclude` for command `export_preview_data`: invalid type: floating point `1.0`, "
       "expected an unsigned 64-bit integer"},
      {"export_preview_data", args_texts[3].c_str(),
       "invalid args `columnsToInclude` for command `export_preview_data`: invalid type: floating point "
       "`18446744073709551616.0`, expected an unsigned 64-bit integer"},
      {"export_preview_data", args_texts[4].c_str(),
       "invalid args `columnsToInclude` for command `export_preview_data`: command export_preview_data missing "
       "required key columnsToInclude"},
      {"export_batch_data", args_texts[5].c_str(),
       "invalid args `totalRows` for command `export_batch_data`: invalid value: integer `4294967296`, expected an "
       "unsigned 32-bit integer"},
      {"export_batch_data", args_texts[6].c_str(),
       "invalid args `cellStyles` for command `export_batch_data`: invalid type: integer `5`, expected a sequence"},
      {"export_batch_data", args_texts[7].c_str(), "No source files provided"},
      {"export_batch_data", args_texts[8].c_str(), "No source files provided"},
      {"export_batch_data", args_texts[9].c_str(), "No source files provided"},
      {"export_batch_data", R"({"sourcePaths":"a.csv"})",
       "invalid args `sourcePaths` for command `export_batch_data`: invalid type: string \"a.csv\", expected a "
       "sequence"},
      {"export_excel", R"({"data":[["a",1]],"path":"/tmp/x.xlsx"})",
       "invalid args `data` for command `export_excel`: invalid type: integer `1`, expected a string"},
      {"export_excel", R"({"data":[["a"]]})",
       "invalid args `path` for command `export_excel`: command export_excel missing required key path"},
      {"export_excel", R"({"data":[["a","b"],[]],"path":"/nonexistent-qv/x.xlsx"})",
       "No such file or directory (os error 2)"},
      {"save_pdf_file", R"({"path":"/nonexistent-qv/x.pdf","data":[0,255,256]})",
       "invalid args `data` for command `save_pdf_file`: invalid value: integer `256`, expected an unsigned 8-bit "
       "integer"},
      {"save_pdf_file", R"({"path":"/nonexistent-qv/x.pdf","data":[true]})",
       "invalid args `data` for command `save_pdf_file`: invalid type: boolean `true`, expected an unsigned 8-bit "
       "integer"},
      {"save_pdf_file", R"({"data":[1]})",
       "invalid args `path` for command `save_pdf_file`: command save_pdf_file missing required key path"},
  };
  // 2^64 in columnsToInclude is past any 64-bit integer, so it is reported as a float, while
  // totalRows 4294967295 passes its 32-bit check and only the next key fails; a nonexistent folder
  // for export_excel gives the operating system's text.
  for (const CallCase& c : cases) {
    auto made = make_call(c.command, json::parse(c.args));
    // The router must accept every command named here; the failure arrives as the call's answer,
    // not as a refused route.
    ASSERT_TRUE(route_command(std::move(made.call))) << c.command;
    // wait() gives up after five seconds and returns a "no answer" failure, so a call that never
    // answers fails this comparison instead of hanging the test.
    EXPECT_EQ(made.reply->wait(), testing::failed_answer(c.failure)) << c.command << " " << c.args;
    // A call that fails on its arguments emits no events before its answer.
    EXPECT_TRUE(made.events->events().empty()) << c.args;
  }
}

}  // namespace
}  // namespace qv
