// The batch Parquet and Feather files, read back by hyparquet and
// apache-arrow: column order of first appearance, the inferred types, nulls
// for missing cells, mixed columns as texts, and a run without rows.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "batch_support.h"
#include "columnar_reader.h"

namespace qv {
namespace {

using nlohmann::json;
using testing::batch_options;
using testing::ScratchDir;
using testing::write_file;

// The kinds of a column as the two readers name them.
struct ColumnKind {
  const char* parquet;
  const char* arrow;
};
constexpr ColumnKind kInteger{"INT64", "Int64"};
constexpr ColumnKind kFloat{"DOUBLE", "Float64"};
constexpr ColumnKind kText{"BYTE_ARRAY/UTF8", "Utf8"};
constexpr ColumnKind kNothing{"INT32/NULL", "Null"};

struct Expected {
  std::vector<std::pair<std::string, ColumnKind>> columns;
  json rows;  // integers as "<digits>n"
};

// Exports the sources as "parquet" and as "feather" and checks what each
// reader finds.
void expect_both_files(const std::vector<std::string>& sources, const ExportOptions& options, const Expected& expected,
                       const std::vector<std::uint64_t>& columns = {}) {
  ScratchDir out;
  for (const char* format : {"parquet", "feather"}) {
    SCOPED_TRACE(format);
    const bool parquet = std::string(format) == "parquet";
    const std::string path = out.file(std::string("out.") + format);
    const auto outcome = testing::run_batch(sources, path, format, options, columns);
    ASSERT_TRUE(outcome.status) << outcome.status.message();
    const json read = testing::read_columnar(parquet ? "parquet" : "arrow", path);
    ASSERT_FALSE(read.contains("error")) << read["error"].get<std::string>();
    json want_columns = json::array();
    for (const auto& [name, kind] : expected.columns) {
      want_columns.push_back({{"name", name}, {"nullable", true}, {"type", parquet ? kind.parquet : kind.arrow}});
    }
    EXPECT_EQ(read["columns"], want_columns);
    EXPECT_EQ(read["rows"], expected.rows);
    if (parquet) {
      // The Arrow schema in the metadata names the same columns with the Arrow types.
      json arrow_columns = json::array();
      for (const auto& [name, kind] : expected.columns) {
        arrow_columns.push_back({{"name", name}, {"nullable", true}, {"type", kind.arrow}});
      }
      EXPECT_EQ(read.value("arrow_schema", json()), arrow_columns);
    }
  }
}

TEST(BatchColumnar, ColumnsInOrderOfFirstAppearanceWithTheirTypes) {
  ScratchDir dir;
  std::string csv = "t0,t1,t2,t3,t4,t5,t6,t7,t8,t9,t10,t11\n";
  csv += "0,1,2,3,4,5,6,7,8,9,10,11\n";
  write_file(dir.file("twelve.csv"), csv);
  Expected twelve;
  json row = json::array();
  for (int i : {0, 1, 10, 11, 2, 3, 4, 5, 6, 7, 8, 9}) {
    twelve.columns.push_back({"col" + std::to_string(i), kInteger});
    row.push_back(std::to_string(i) + "n");
  }
  twelve.rows = json::array({row});
  expect_both_files({dir.file("twelve.csv")}, batch_options(false), twelve);

  // Integers and floats make a float column; a shorter first source leaves
  // nulls in the columns that only the second one has.
  write_file(dir.file("three.csv"), "h,h,h\n42,a,1\n7,b,2\n");
  write_file(dir.file("five.csv"), "h,h,h,h,h\n2.5,c,3,x,-1\n");
  expect_both_files({dir.file("three.csv"), dir.file("five.csv")}, batch_options(false),
                    {{{"col0", kFloat}, {"col1", kText}, {"col2", kInteger}, {"col3", kText}, {"col4", kInteger}},
                     json::parse(R"([[42, "a", "1n", null, null], [7, "b", "2n", null, null],
                                     [2.5, "c", "3n", "x", "-1n"]])")});
}

TEST(BatchColumnar, AHeaderOverNumbersMakesTextColumnsOfTheNumbersTexts) {
  ScratchDir dir;
  write_file(dir.file("people.csv"), "Name,Age,Share\nAnn,30,0.5\nBob,41,1e3\n");
  expect_both_files({dir.file("people.csv")}, batch_options(true),
                    {{{"col0", kText}, {"col1", kText}, {"col2", kText}},
                     json::parse(R"([["Name", "Age", "Share"], ["Ann", "30", "0.5"], ["Bob", "41", "1000.0"]])")});
}

TEST(BatchColumnar, AnEmptyWorkbookColumnIsAllNullAndBooleansMixWithTexts) {
  ScratchDir dir;
  testing::write_workbook(dir.file("book.xlsx"), {{"S", {{"#n:1", "#null", "#true"},
                                                         {"#n:2.5", "#null", "yes"},
                                                         {"#n:3", "#null", "#false"}}}});
  expect_both_files({dir.file("book.xlsx")}, batch_options(true),
                    {{{"col0", kFloat}, {"col1", kNothing}, {"col2", kText}},
                     json::parse(R"([[1, null, "true"], [2.5, null, "yes"], [3, null, "false"]])")});
}

// Parquet needs a column besides the schema's root: the file of a run
// without rows, or of rows without cells, has one column of nulls.
TEST(BatchColumnar, ARunWithoutRowsOrCellsStillHasAParquetColumn) {
  ScratchDir dir;
  write_file(dir.file("empty.csv"), "");
  write_file(dir.file("rows.csv"), "a,b\nc,d\n");
  struct Case {
    const char* source;
    std::vector<std::uint64_t> columns;  // a column past every row selects no cell
    json rows;
  };
  const Case cases[] = {{"empty.csv", {}, json::array()}, {"rows.csv", {5}, json::parse("[[null], [null]]")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string parquet = dir.file("out.parquet");
    const std::string feather = dir.file("out.feather");
    ASSERT_TRUE(testing::run_batch({dir.file(c.source)}, parquet, "parquet", batch_options(true), c.columns).status);
    ASSERT_TRUE(testing::run_batch({dir.file(c.source)}, feather, "feather", batch_options(true), c.columns).status);
    const json read_parquet = testing::read_columnar("parquet", parquet);
    ASSERT_FALSE(read_parquet.contains("error")) << read_parquet["error"].get<std::string>();
    EXPECT_EQ(read_parquet["columns"],
              json::array({{{"name", "col0"}, {"nullable", true}, {"type", kNothing.parquet}}}));
    EXPECT_EQ(read_parquet["rows"], c.rows);
    const json read_feather = testing::read_columnar("arrow", feather);
    ASSERT_FALSE(read_feather.contains("error")) << read_feather["error"].get<std::string>();
    EXPECT_EQ(read_feather["columns"], json::array());
  }
}

TEST(BatchColumnar, ArrowAndFeatherAreTheSameFile) {
  ScratchDir dir;
  write_file(dir.file("a.csv"), "x,1\ny,2\n");
  const auto feather = testing::run_batch({dir.file("a.csv")}, dir.file("out.feather"), "feather", batch_options());
  const auto arrow = testing::run_batch({dir.file("a.csv")}, dir.file("out.arrow"), "Arrow", batch_options());
  ASSERT_TRUE(feather.status) << feather.status.message();
  ASSERT_TRUE(arrow.status) << arrow.status.message();
  EXPECT_EQ(feather.output.substr(0, 6), "ARROW1");
  EXPECT_EQ(arrow.output, feather.output);
}


// Rows whose columns are typed late: integers that one float near the end
// makes a float column, integers that one text at the end makes a text
// column, integers and floats side by side, booleans, texts with every
// seventh row repeated (so duplicates drop rows inside pieces) and every
// eleventh row empty; a second source is wider.
std::string late_typed_csv(int rows, int width_from) {
  std::string text;
  for (int r = 0; r < rows; ++r) {
    if (r % 11 == 10) {
      text += std::string(4 - width_from, ',') + "\n";
      continue;
    }
    const int v = r % 7 == 6 ? r - 3 : r;
    text += (r == rows - 2 ? std::string("2.5") : std::to_string(v)) + "," + (r == rows - 1 ? "end" : std::to_string(v * 3)) +
            "," + (v % 2 ? std::to_string(v) : std::to_string(v) + ".75") + "," + (v % 3 ? "true" : "false") + ",t" +
            std::to_string(v % 13);
    for (int extra = width_from; extra < 0; ++extra) text += "," + std::to_string(v + extra);
    text += "\n";
  }
  return text;
}

// However the rows are shared out in pieces and however many workers lay
// them out and encode the file, the bytes are those one thread writes.
TEST(BatchColumnar, EveryPlanWritesTheBytesOfOneThread) {
  ScratchDir dir;
  write_file(dir.file("late.csv"), late_typed_csv(500, 0));
  write_file(dir.file("wider.csv"), late_typed_csv(90, -7));
  testing::SheetCells sparse;
  for (int r = 0; r < 150; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < (r % 5) + 1; ++c) row.push_back(c % 2 ? "#n:" + std::to_string(r * 1.25 + c) : "#n:" + std::to_string(r));
    if (r == 149) row.resize(14, "#null"), row.back() = "far";
    sparse.push_back(row);
  }
  testing::write_workbook(dir.file("sparse.xlsx"), {{"S", sparse}});

  const std::vector<BatchEncodePlan> plans = {
      {1, 1u << 16, 1u << 18},  // one thread, one piece
      {1, 50, 7},               // one thread, many pieces
      {4, 50, 7},               // many threads and pieces
      {3, 1, 1},                // a piece per row
  };
  struct Source {
    std::vector<std::string> paths;
    std::vector<std::uint64_t> columns;
  };
  const std::vector<Source> sources = {
      {{dir.file("late.csv"), dir.file("wider.csv")}, {}},
      {{dir.file("wider.csv")}, {4, 0, 3, 9}},
      {{dir.file("sparse.xlsx")}, {}},
  };
  for (const char* format : {"parquet", "feather"}) {
    for (const Source& source : sources) {
      for (const bool skip_duplicates : {false, true}) {
        ExportOptions options = batch_options(false);
        options.skipDuplicates = skip_duplicates;
        options.skipEmptyRows = skip_duplicates;
        std::vector<testing::BatchOutcome> outcomes;
        for (const BatchEncodePlan& plan : plans) {
          outcomes.push_back(testing::run_batch(source.paths, dir.file("out"), format, options, source.columns, 0, plan));
        }
        const std::string what = std::string(format) + " of " + source.paths.front() + (skip_duplicates ? " without repeats" : "");
        ASSERT_TRUE(outcomes[0].status) << what << ": " << outcomes[0].status.message();
        ASSERT_GT(outcomes[0].output.size(), 1000u) << what;
        for (std::size_t p = 1; p < plans.size(); ++p) {
          ASSERT_TRUE(outcomes[p].status) << what << ", plan " << p << ": " << outcomes[p].status.message();
          EXPECT_EQ(outcomes[p].output, outcomes[0].output) << what << ", plan " << p;
        }
      }
    }
  }
  // The late types reach the rows before them.
  const std::string path = dir.file("late.parquet");
  ExportOptions without_empty_rows = batch_options(false);
  without_empty_rows.skipEmptyRows = true;
  ASSERT_TRUE(testing::run_batch({dir.file("late.csv")}, path, "parquet", without_empty_rows, {}, 0, plans[2]).status);
  const json read = testing::read_columnar("parquet", path);
  ASSERT_FALSE(read.contains("error")) << read["error"].get<std::string>();
  EXPECT_EQ(read["columns"][0]["type"], kFloat.parquet);
  EXPECT_EQ(read["columns"][1]["type"], kText.parquet);
  // The title row is dropped.
  EXPECT_EQ(read["rows"][0], json::parse(R"([1, "3", 1, "true", "t1"])"));
  EXPECT_EQ(read["rows"][1], json::parse(R"([2, "6", 2.75, "true", "t2"])"));
}


// A source that fails after many pieces were handed on ends the export with
// the reader's text, and leaves no file behind.
TEST(BatchColumnar, AFailingSourceAfterManyPiecesEndsTheExport) {
  ScratchDir dir;
  std::string text;
  for (int r = 0; r < 3000; ++r) text += std::to_string(r) + ",x\n";
  write_file(dir.file("two.csv"), text);
  write_file(dir.file("ragged.csv"), "1,2\n3,4\n5,6,7\n");
  for (const char* format : {"parquet", "feather"}) {
    for (const BatchEncodePlan& plan : {BatchEncodePlan{1, 8, 8}, BatchEncodePlan{4, 8, 8}}) {
      SCOPED_TRACE(std::string(format) + " with " + std::to_string(plan.workers) + " workers");
      const std::string out = dir.file(std::string("out.") + format);
      const auto outcome = testing::run_batch({dir.file("two.csv"), dir.file("ragged.csv")}, out, format,
                                              batch_options(), {}, 0, plan);
      ASSERT_FALSE(outcome.status);
      EXPECT_EQ(outcome.status.message(),
                "CSV error: record 2 (line: 3, byte: 8): found record with 3 fields, but the previous record has 2 fields");
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

}  // namespace
}  // namespace qv
