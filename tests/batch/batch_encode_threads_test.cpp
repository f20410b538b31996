// The formats encoded on several threads write the same bytes, and send the
// same events, whatever the number of threads and the size of the blocks
// their rows are shared out in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch_support.h"

namespace qv {
namespace {

using testing::batch_options;
using testing::run_batch;
using testing::ScratchDir;
using testing::write_file;
using testing::write_workbook;

// Numbers, floats, booleans as text, repeated and unique texts, texts that
// need quoting or escaping, empty fields; every 7th row repeats an earlier
// one and every 11th is empty, so the duplicate and empty-row steps drop rows
// inside blocks.
std::string mixed_csv(int rows, int salt) {
  std::string text = "id,amount,flag,city,note,empty\n";
  for (int r = 1; r < rows; ++r) {
    if (r % 11 == 0) {
      text += ",,,,,\n";
      continue;
    }
    const int v = r % 7 == 0 ? r - 3 : r;
    text += std::to_string(v * 10 + salt) + "," + std::to_string(v) + "." + std::to_string(v % 9) + "," +
            (v % 2 ? "true" : "false") + "," + (v % 3 ? "Zürich" : "New York") + "," +
            (v % 5 ? "\"say \"\"hi\"\", <b>&\"" : "\"line\nbreak\"") + "," + (v % 4 ? "" : "x") + "\n";
  }
  return text;
}

// Rows of a used range wider than most of its rows, so their ends are blanks.
testing::SheetCells sparse_sheet(int rows) {
  testing::SheetCells cells;
  for (int r = 0; r < rows; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < (r % 5) + 1; ++c) row.push_back(c % 2 ? "#n:" + std::to_string(r * 1.25 + c) : "t" + std::to_string(r % 13));
    if (r == rows - 1) row.resize(30, "#null"), row.back() = "far";
    cells.push_back(row);
  }
  return cells;
}

// The bytes of an output with the modification times of its zip entries
// blanked: an ODS package stamps each entry with the time it was written, in
// two-second steps, so two runs a moment apart may differ there alone.
std::string without_zip_times(std::string bytes) {
  if (bytes.rfind("PK\x03\x04", 0) != 0) return bytes;
  auto blank = [&bytes](std::size_t at) {
    if (at + 4 <= bytes.size()) bytes.replace(at, 4, 4, '\0');
  };
  for (std::size_t at = bytes.find("PK\x03\x04"); at != std::string::npos; at = bytes.find("PK\x03\x04", at + 4)) {
    blank(at + 10);
  }
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
    blank(at + 12);
  }
  return bytes;
}

TEST(BatchEncodeThreads, EveryPlanWritesTheBytesOfOneThread) {
  ScratchDir dir;
  write_file(dir.file("a.csv"), mixed_csv(400, 1));
  write_file(dir.file("b.csv"), mixed_csv(150, 2));
  write_workbook(dir.file("sparse.xlsx"), {{"First", sparse_sheet(120)}, {"Second", sparse_sheet(40)}});

  std::vector<std::vector<nlohmann::json>> styles;
  for (int r = 0; r < 300; r += 2) styles.push_back({nlohmann::json{{"color", "#FF0000"}}, nullptr, nlohmann::json{{"fontWeight", "bold"}}});

  const std::vector<BatchEncodePlan> plans = {
      {1, 1u << 16, 1u << 18},  // one thread, one block
      {1, 50, 7},               // one thread, many blocks
      {4, 50, 7},               // many threads and blocks
      {3, 1, 1},                // a block per row
  };
  struct Source {
    std::vector<std::string> paths;
    std::vector<std::uint64_t> columns;
  };
  const std::vector<Source> sources = {
      {{dir.file("a.csv"), dir.file("b.csv")}, {}},
      {{dir.file("a.csv")}, {4, 0, 3, 9}},
      {{dir.file("sparse.xlsx")}, {}},
  };
  for (const std::string format :
       {"csv", "tsv", "txt", "json", "sql", "md", "xml", "html", "vcf", "rtf", "dbf", "ods", "xlsx"}) {
    for (const Source& source : sources) {
      for (const bool skip_duplicates : {false, true}) {
        ExportOptions options = batch_options();
        options.skipDuplicates = skip_duplicates;
        options.skipEmptyRows = true;
        std::vector<testing::BatchOutcome> outcomes;
        for (const BatchEncodePlan& plan : plans) {
          outcomes.push_back(run_batch(source.paths, dir.file("out"), format, options, source.columns, 100, plan, styles));
        }
        const std::string what = format + " of " + source.paths.front() + (skip_duplicates ? " without repeats" : "");
        ASSERT_TRUE(outcomes[0].status) << what << ": " << outcomes[0].status.message();
        ASSERT_GT(outcomes[0].output.size(), 1000u) << what;
        for (std::size_t p = 1; p < plans.size(); ++p) {
          ASSERT_TRUE(outcomes[p].status) << what << ", plan " << p << ": " << outcomes[p].status.message();
          EXPECT_EQ(without_zip_times(outcomes[p].output), without_zip_times(outcomes[0].output)) << what << ", plan " << p;
          EXPECT_EQ(outcomes[p].progress, outcomes[0].progress) << what << ", plan " << p;
        }
      }
    }
  }
}

// The DBF fields are measured block by block on several threads; a table
// the header cannot describe is refused at the row where it first outgrows
// the header, as one thread reading row by row finds it: the record length
// here grows by a long cell per row and passes 65,535 bytes at row 256.
TEST(BatchEncodeThreads, TheDbfMeasuresOfManyBlocksRefuseAtTheSameRow) {
  ScratchDir dir;
  std::string text;
  for (std::size_t r = 0; r < 300; ++r) {
    for (std::size_t c = 0; c < 300; ++c) text += (c ? "," : "") + (c == r ? std::string(255, 'w') : "x");
    text += "\n";
  }
  write_file(dir.file("long.csv"), text);
  for (const BatchEncodePlan& plan :
       {BatchEncodePlan{1, 1u << 20, 1u << 20}, BatchEncodePlan{4, 1, 1}, BatchEncodePlan{3, 700, 7}}) {
    const auto outcome = run_batch({dir.file("long.csv")}, dir.file("out.dbf"), "dbf", batch_options(), {}, 0, plan);
    ASSERT_FALSE(outcome.status);
    EXPECT_EQ(outcome.status.message(), "A DBF record holds at most 65535 bytes; this one would need 65579")
        << plan.workers << " threads, blocks of " << plan.block_cells;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.dbf")));
  }
}

// A failure found on the calling thread after many blocks were handed on
// ends the pass with that failure, and leaves no output behind.
TEST(BatchEncodeThreads, AFailureAfterManyBlocksEndsThePass) {
  ScratchDir dir;
  std::string text;
  for (int r = 0; r < 3000; ++r) text += std::to_string(r) + ",x\n";
  write_file(dir.file("two.csv"), text);
  write_file(dir.file("three.csv"), "1,2,3\n4,5,6\n");
  for (const BatchEncodePlan& plan : {BatchEncodePlan{1, 8, 8}, BatchEncodePlan{4, 8, 8}}) {
    auto outcome = run_batch({dir.file("two.csv"), dir.file("three.csv")}, dir.file("out.csv"), "csv",
                             batch_options(), {}, 0, plan);
    ASSERT_FALSE(outcome.status);
    EXPECT_EQ(outcome.status.message(), "CSV error: found record with 3 fields, but the previous record has 2 fields");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));
  }
}

}  // namespace
}  // namespace qv
