// The bytes of the batch's text formats: delimited text with the field-count
// rule, JSON of typed rows and SQL inserts into exported_table.
#include <gtest/gtest.h>

#include "batch/batch_row_pipeline.h"
#include "batch_support.h"

namespace qv {
namespace {

using testing::batch_options;
using testing::run_batch;
using testing::ScratchDir;
using testing::write_file;
using testing::write_workbook;

// One export run: the format, source names inside the scratch folder, whether the header row is
// written, and the exact bytes the destination must hold.
struct FormatCase {
  std::string format;
  std::vector<std::string> sources;
  bool include_header;
  std::string expected;
};

// Every case writes to the same "out" file, so each run replaces the last one's bytes; a failed
// status returns from this helper through ASSERT_TRUE and skips the remaining cases.
void expect_outputs(const ScratchDir& dir, const std::vector<FormatCase>& cases) {
  for (const FormatCase& c : cases) {
    std::vector<std::string> paths;
    for (const auto& name : c.sources) paths.push_back(dir.file(name));
    auto outcome = run_batch(paths, dir.file("out"), c.format, batch_options(c.include_header));
    ASSERT_TRUE(outcome.status) << c.format << ": " << outcome.status.message();
    EXPECT_EQ(outcome.output, c.expected) << c.format << " " << c.sources.front();
  }
}

// Each source's first row is its header: b.csv's "Name,Age" never reappears, and the first
// source's is written only when include_header is set. Numeric cells become JSON numbers while SQL
// quotes every value; an empty source writes nothing in CSV and SQL but "[\n\n]" in JSON.
TEST(BatchFormats, DelimitedTextJsonAndSqlOfTwoSources) {
  ScratchDir dir;
  write_file(dir.file("a.csv"), "Name,Age\nAnn,30\n");
  write_file(dir.file("b.csv"), "Name,Age\nBob,41\n");
  write_file(dir.file("empty.csv"), "");
  expect_outputs(dir, {
      {"csv", {"a.csv", "b.csv"}, true, "Name,Age\nAnn,30\nBob,41\n"},
      {"tsv", {"a.csv", "b.csv"}, true, "Name\tAge\nAnn\t30\nBob\t41\n"},
      {"txt", {"a.csv", "b.csv"}, true, "Name Age\nAnn 30\nBob 41\n"},
      {"json", {"a.csv", "b.csv"}, true, "[\n[\"Name\",\"Age\"],\n[\"Ann\",30],\n[\"Bob\",41]\n]"},
      {"json", {"a.csv", "b.csv"}, false, "[\n[\"Ann\",30],\n[\"Bob\",41]\n]"},
      {"sql", {"a.csv", "b.csv"}, true,
       "INSERT INTO exported_table VALUES ('Name', 'Age');\nINSERT INTO exported_table VALUES ('Ann', '30');\n"
       "INSERT INTO exported_table VALUES ('Bob', '41');\n"},
      {"csv", {"empty.csv"}, true, ""},
      {"json", {"empty.csv"}, true, "[\n\n]"},
      {"sql", {"empty.csv"}, true, ""},
  });
}

TEST(BatchFormats, FieldsAreQuotedOnlyWhereNeeded) {
  ScratchDir dir;
  // Tab-separated source, so the cells can hold commas, spaces and quotes.
  write_file(dir.file("cells.tsv"), "New York\t5\n\"a,b\"\tc\n\"a\"\"b\"\t\"x\ny\"\n\"it's 'x'\"\t\"back\\slash\"\n");
  // CSV quotes cells holding a comma, double quote or line break, doubling inner quotes, and
  // leaves spaces, apostrophes and backslashes bare; the space-separated text quotes cells with a
  // space, quote or line break but not "a,b"; JSON escapes quote, newline and backslash; SQL only
  // doubles apostrophes.
  expect_outputs(dir, {
      {"csv", {"cells.tsv"}, true, "New York,5\n\"a,b\",c\n\"a\"\"b\",\"x\ny\"\nit's 'x',back\\slash\n"},
      {"txt", {"cells.tsv"}, true, "\"New York\" 5\na,b c\n\"a\"\"b\" \"x\ny\"\n\"it's 'x'\" back\\slash\n"},
      {"json", {"cells.tsv"}, true,
       "[\n[\"New York\",5],\n[\"a,b\",\"c\"],\n[\"a\\\"b\",\"x\\ny\"],\n[\"it's 'x'\",\"back\\\\slash\"]\n]"},
      {"sql", {"cells.tsv"}, true,
       "INSERT INTO exported_table VALUES ('New York', '5');\nINSERT INTO exported_table VALUES ('a,b', 'c');\n"
       "INSERT INTO exported_table VALUES ('a\"b', 'x\ny');\n"
       "INSERT INTO exported_table VALUES ('it''s ''x''', 'back\\slash');\n"},
  });
  write_file(dir.file("tab.csv"), "\"a\tb\",\"\x01\"\n");
  expect_outputs(dir, {
      {"csv", {"tab.csv"}, true, "a\tb,\x01\n"},
      {"tsv", {"tab.csv"}, true, "\"a\tb\"\t\x01\n"},
      {"json", {"tab.csv"}, true, "[\n[\"a\\tb\",\"\\u0001\"]\n]"},
  });
}

TEST(BatchFormats, TypedCellsKeepTheirForms) {
  ScratchDir dir;
  // Numeric texts are reparsed: "007" and "-0" give integers 7 and 0, "1e3" the float 1000.0, and
  // very small or large floats take exponent form (1.5e-6, 1e+16) while 0.00001 and 1500.0 stay
  // plain.
  write_file(dir.file("numbers.csv"), "007,1e3,2.5,-0,1e16,0.0000015,0.00001,1500.0,3.0\n");
  // The empty cell becomes JSON null, an empty SQL string and an empty CSV field; whole numbers
  // such as 3 lose their fraction.
  write_workbook(dir.file("typed.xlsx"), {{"S", {{"#n:7", "#n:2.5", "#n:3", "#null", "#true", "O'Hara"}}}});
  expect_outputs(dir, {
      {"csv", {"numbers.csv"}, true, "7,1000.0,2.5,0,1e+16,1.5e-6,0.00001,1500.0,3.0\n"},
      {"json", {"numbers.csv"}, true, "[\n[7,1000.0,2.5,0,1e+16,1.5e-6,0.00001,1500.0,3.0]\n]"},
      // Whole workbook numbers arrive as integers.
      {"json", {"typed.xlsx"}, true, "[\n[7,2.5,3,null,true,\"O'Hara\"]\n]"},
      {"sql", {"typed.xlsx"}, true, "INSERT INTO exported_table VALUES ('7', '2.5', '3', '', 'true', 'O''Hara');\n"},
      {"csv", {"typed.xlsx"}, true, "7,2.5,3,,true,O'Hara\n"},
  });
}

TEST(BatchFormats, RowsWithoutCellsAndNullCells) {
  ScratchDir dir;
  write_file(dir.file("a.csv"), "x,y\n1,2\n");
  write_workbook(dir.file("nulls.xlsx"), {{"S", {{"h", "#null", "#null", "e"}, {"#null", "#null", "#null", "f"}}}});
  for (const auto& [format, expected] : std::vector<std::pair<std::string, std::string>>{
           {"csv", "\"\"\n\"\"\n"},
           {"json", "[\n[],\n[]\n]"},
           // A statement without values is refused by every database: none is written.
           {"sql", ""},
       }) {
    // Column 9 lies past both cells of every a.csv row, so each row has no cells: a quoted empty
    // field in CSV and an empty array in JSON.
    auto outcome = run_batch({dir.file("a.csv")}, dir.file("out"), format, batch_options(), {9});
    ASSERT_TRUE(outcome.status) << outcome.status.message();
    EXPECT_EQ(outcome.output, expected) << format;
  }
  // Two null cells give the delimiter alone; one null cell gives "".
  auto two = run_batch({dir.file("nulls.xlsx")}, dir.file("out"), "csv", batch_options(), {1, 2});
  EXPECT_EQ(two.output, ",\n,\n");
  auto one = run_batch({dir.file("nulls.xlsx")}, dir.file("out"), "csv", batch_options(), {1});
  EXPECT_EQ(one.output, "\"\"\n\"\"\n");
}

TEST(BatchFormats, DelimitedRecordsKeepTheFirstRecordsFieldCount) {
  ScratchDir dir;
  write_file(dir.file("three.csv"), "a,b,c\n1,2,3\n");
  write_file(dir.file("four.csv"), "a,b,c,d\n1,2,3,4\n");
  // Sheet B follows sheet A as further records, so its three fields break the two fixed by A.
  write_workbook(dir.file("sheets.xlsx"), {{"A", {{"a", "b"}, {"1", "2"}}}, {"B", {{"x", "y", "z"}}}});
  write_file(dir.file("one.csv"), "h\nv\n");
  write_file(dir.file("two.csv"), "a,b\nc,d\n");
  struct Case {
    std::vector<std::string> sources;
    std::vector<std::uint64_t> columns;
    std::string failure;
  };
  for (const Case& c : std::vector<Case>{
           {{"three.csv", "four.csv"}, {}, "CSV error: found record with 4 fields, but the previous record has 3 fields"},
           {{"sheets.xlsx"}, {}, "CSV error: found record with 3 fields, but the previous record has 2 fields"},
           // A first record of no fields fixes the count at 0.
           {{"one.csv", "two.csv"}, {1}, "CSV error: found record with 1 fields, but the previous record has 0 fields"},
       }) {
    std::vector<std::string> paths;
    for (const auto& name : c.sources) paths.push_back(dir.file(name));
    // The destination is filled first so the test can see that a failed run leaves its earlier
    // content in place.
    write_file(dir.file("out.csv"), "earlier");
    auto outcome = run_batch(paths, dir.file("out.csv"), "csv", batch_options(false), c.columns);
    EXPECT_EQ(outcome.status.message(), c.failure);
    EXPECT_EQ(outcome.output, "earlier");
  }
}

// A null gives empty text, a string comes back unquoted, a float keeps ".0", and infinity becomes
// "null".
TEST(BatchFormats, ValueTexts) {
  EXPECT_EQ(json_value_to_text(CellValue(CellNull{})), "");
  EXPECT_EQ(json_value_to_text(CellValue(std::string("\"q\""))), "\"q\"");
  EXPECT_EQ(json_value_to_text(CellValue(false)), "false");
  EXPECT_EQ(json_value_to_text(CellValue(std::int64_t{-42})), "-42");
  EXPECT_EQ(json_value_to_text(CellValue(42.0)), "42.0");
  EXPECT_EQ(json_value_to_text(CellValue(1.0 / 0.0)), "null");
}

}  // namespace
}  // namespace qv
