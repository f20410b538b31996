// The formats encoded on several threads write the same bytes, and send the
// same events, whatever the number of threads, the size of the pieces the
// sources are read in and of the blocks their rows are shared out in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "batch/batch_encoded_pass.h"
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

// Rows of a used range wider than most of its rows, so their ends are
// blanks; every 9th row and a stretch of rows hold no cell at all.
testing::SheetCells sparse_sheet(int rows) {
  testing::SheetCells cells;
  for (int r = 0; r < rows; ++r) {
    std::vector<std::string> row;
    if (r % 9 == 4 || (r > rows / 2 && r < rows / 2 + 12)) {
      cells.push_back({"#null"});
      continue;
    }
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

// A plan: encoding threads and block limits, then how the sources are read:
// reading threads for text (0: all on the calling thread), stretch bytes,
// rows per piece read on the calling thread, cells per sheet batch.
BatchEncodePlan plan_of(unsigned workers, std::size_t block_cells, std::size_t block_blanks, unsigned read_workers,
                        std::size_t stretch, std::size_t piece_rows, std::size_t sheet_cells) {
  BatchEncodePlan plan{workers, block_cells, block_blanks};
  plan.text_read.workers = read_workers;
  plan.text_read.piece_size = stretch;
  plan.text_read.pieces_from = 0;
  plan.piece_rows = piece_rows;
  plan.sheet_batch_cells = sheet_cells;
  return plan;
}

// The first plan is one thread doing everything, each source one piece.
const std::vector<BatchEncodePlan>& plans() {
  static const std::vector<BatchEncodePlan> all = {
      plan_of(1, 1u << 16, 1u << 18, 0, 1u << 20, 1u << 16, 1u << 20),
      plan_of(1, 50, 7, 0, 1u << 20, 3, 7),   // one thread, many pieces and blocks
      plan_of(4, 50, 7, 3, 64, 7, 40),        // many threads, pieces of a few records
      plan_of(3, 1, 1, 2, 100, 1, 1),         // a piece and a block per row
      BatchEncodePlan{},                      // as the program runs
  };
  return all;
}

TEST(BatchEncodeThreads, EveryPlanWritesTheBytesOfOneThread) {
  ScratchDir dir;
  write_file(dir.file("a.csv"), mixed_csv(400, 1));
  write_file(dir.file("b.csv"), mixed_csv(150, 2));
  write_workbook(dir.file("sparse.xlsx"), {{"First", sparse_sheet(120)}, {"Second", sparse_sheet(40)}});

  std::vector<std::vector<nlohmann::json>> styles;
  for (int r = 0; r < 300; r += 2) styles.push_back({nlohmann::json{{"color", "#FF0000"}}, nullptr, nlohmann::json{{"fontWeight", "bold"}}});

  struct Source {
    std::vector<std::string> paths;
    std::vector<std::uint64_t> columns;
  };
  const std::vector<Source> sources = {
      {{dir.file("a.csv"), dir.file("b.csv")}, {}},
      {{dir.file("a.csv")}, {4, 0, 3, 9}},
      {{dir.file("sparse.xlsx")}, {}},
  };
  for (const std::string format : {"csv", "tsv", "txt", "json", "sql", "md", "xml", "html", "vcf", "rtf", "dbf", "ods"}) {
    for (const Source& source : sources) {
      // Repeats dropped or kept, the header row kept or dropped, empty rows
      // (and the sheets' rows without cells) dropped or kept, empty columns
      // (found by a reading of their own) dropped or kept.
      for (const auto& [skip_duplicates, include_header, skip_empty_rows, skip_empty_columns] :
           std::vector<std::tuple<bool, bool, bool, bool>>{{false, true, true, false},
                                                           {true, false, true, false},
                                                           {false, true, false, false},
                                                           {true, true, false, false},
                                                           {false, false, true, true}}) {
        ExportOptions options = batch_options(include_header);
        options.skipDuplicates = skip_duplicates;
        options.skipEmptyRows = skip_empty_rows;
        options.skipEmptyColumns = skip_empty_columns;
        std::vector<testing::BatchOutcome> outcomes;
        for (const BatchEncodePlan& plan : plans()) {
          outcomes.push_back(run_batch(source.paths, dir.file("out"), format, options, source.columns, 100, plan, styles));
        }
        const std::string what = format + " of " + source.paths.front() + (skip_duplicates ? " without repeats" : "") +
                                 (include_header ? " with its header" : "") + (skip_empty_rows ? "" : " with empty rows") +
                                 (skip_empty_columns ? " without empty columns" : "");
        ASSERT_TRUE(outcomes[0].status) << what << ": " << outcomes[0].status.message();
        ASSERT_GT(outcomes[0].output.size(), 1000u) << what;
        for (std::size_t p = 1; p < plans().size(); ++p) {
          ASSERT_TRUE(outcomes[p].status) << what << ", plan " << p << ": " << outcomes[p].status.message();
          EXPECT_EQ(without_zip_times(outcomes[p].output), without_zip_times(outcomes[0].output)) << what << ", plan " << p;
          EXPECT_EQ(outcomes[p].progress, outcomes[0].progress) << what << ", plan " << p;
        }
      }
    }
  }
}

// A failure in the middle of a source, after many pieces and blocks: the
// writer's field count check at the first row of a wider sheet, the reader's
// own at a record of another length. Every plan ends the pass with the same
// text after the same events, and leaves no output behind.
TEST(BatchEncodeThreads, AFailureInTheMiddleEndsThePassAfterTheSameEvents) {
  ScratchDir dir;
  testing::SheetCells narrow, wide;
  for (int r = 0; r < 700; ++r) narrow.push_back({"n" + std::to_string(r), "#n:" + std::to_string(r)});
  for (int r = 0; r < 50; ++r) wide.push_back({"w", "#n:1", "#true"});
  write_workbook(dir.file("widths.xlsx"), {{"Narrow", narrow}, {"Wide", wide}});
  std::string text;
  for (int r = 0; r < 3000; ++r) text += std::to_string(r) + ",x\n";
  write_file(dir.file("two.csv"), text + "1,2,3\n" + text);
  struct Case {
    std::string source, format, failure;
  };
  for (const Case& failing : std::vector<Case>{
           {dir.file("widths.xlsx"), "csv", "CSV error: found record with 3 fields, but the previous record has 2 fields"},
           {dir.file("two.csv"), "json",
            "CSV error: record 3000 (line: 3001, byte: 19890): found record with 3 fields, but the previous record "
            "has 2 fields"},
       }) {
    std::vector<testing::BatchOutcome> outcomes;
    for (const BatchEncodePlan& plan : plans()) {
      outcomes.push_back(run_batch({failing.source}, dir.file("out"), failing.format, batch_options(), {}, 0, plan));
      ASSERT_FALSE(outcomes.back().status) << failing.source;
      EXPECT_EQ(outcomes.back().status.message(), failing.failure);
      EXPECT_EQ(outcomes.back().progress, outcomes.front().progress) << failing.source;
      EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
    }
    EXPECT_FALSE(outcomes.front().progress.empty());
  }
}

// A block format whose take refuses a row (as a writer refuses a row it
// cannot hold) before a row the reader refuses: with every plan, however far
// the takes lag behind the reading, the take's failure is the answer.
TEST(BatchEncodeThreads, AFormatsFailureBeforeTheReadersIsTheAnswer) {
  ScratchDir dir;
  std::string text;
  for (int r = 0; r < 2000; ++r) text += std::to_string(r) + ",x\n";
  write_file(dir.file("ragged.csv"), text + "1,2,3\n");
  struct Rows final : BatchBlockProduct {
    std::uint64_t first = 0, count = 0;
  };
  BatchBlockFormat format;
  format.encode = [](const BatchBlock& block, BatchBlockOutput& out) {
    if (!out.product) out.product = std::make_unique<Rows>();
    auto& rows = static_cast<Rows&>(*out.product);
    rows.first = block.first_row();
    rows.count = block.size();
  };
  format.take = [](BatchBlockOutput& out) {
    const auto& rows = static_cast<const Rows&>(*out.product);
    if (rows.first + rows.count <= 1500) return Status::ok();
    return Status::failure("refused row " + std::to_string(std::max<std::uint64_t>(rows.first, 1500)));
  };
  for (const BatchEncodePlan& plan : plans()) {
    testing::CaptureSink app;
    const std::vector<std::string> sources = {dir.file("ragged.csv")};
    const std::vector<std::uint64_t> columns;
    const ExportOptions options = batch_options();
    const std::vector<std::vector<nlohmann::json>> styles;
    BatchProgress progress(app, 0);
    auto out = OutputFile::create(dir.file("out"));
    ASSERT_TRUE(out.status());
    BatchRun run{app, sources, columns, options, styles, progress, out.value(), plan};
    const Status status = run_batch_pass_blocks(run, format);
    EXPECT_EQ(status.message(), "refused row 1500");
  }
}

}  // namespace
}  // namespace qv
