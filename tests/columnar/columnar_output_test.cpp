// The Parquet and Feather output of the preview export, read back by
// hyparquet and apache-arrow: one table of text columns over all sheets.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "columnar_reader.h"
#include "export/columnar_sheets.h"
#include "export/export_row_source.h"
#include "support/capture_sink.h"
#include "support/scratch_dir.h"

namespace qv {
namespace {

using nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

// Each entry pairs a writer with the reader kind handed to read_columnar and the type name that
// reader must report for every text column, so each test runs the same case once per format.
struct Format {
  const char* name;
  const char* reader;
  Status (*write)(SheetExportRun&);
  const char* text_type;
};
// Every test loops over both entries, so any case written below checks the Parquet and the Feather
// writer alike.
const Format kFormats[] = {
    {"parquet", "parquet", write_parquet_sheets, "BYTE_ARRAY/UTF8"},
    {"feather", "arrow", write_feather_sheets, "Utf8"},
};

// Only the name and rows are filled in; every other field of MultiSheetData keeps its default.
MultiSheetData sheet(std::string name, Rows rows) {
  MultiSheetData data;
  data.name = std::move(name);
  data.rows = std::move(rows);
  return data;
}

// Only includeHeader is set; the other options keep their defaults, which decide, for example,
// whether blank rows are dropped.
ExportOptions options_with_header(bool include_header) {
  ExportOptions options;
  options.includeHeader = include_header;
  return options;
}

// Runs one writer the way the export's frame does: counts the rows, writes,
// puts the file in place only when rows were written, then the end event.
struct ColumnarRun {
  // Holds the first failure among creating, writing and committing the file.
  Status status;
  // Set whenever commit was attempted, which needs a successful write and at least one row, even
  // if the commit itself then failed.
  bool committed = false;
  // The payloads the sink captured, in order, including the end event sent by finish().
  std::vector<std::string> progress;
};

ColumnarRun run_writer(const Format& format, const std::vector<MultiSheetData>& sheets,
                       const std::vector<std::uint64_t>& columns, const ExportOptions& options,
                       const std::string& path) {
  // No appended rows, so the counts and the writes cover only the given sheets.
  const AppendedSourceRows no_source;
  std::vector<std::uint64_t> sheet_rows;
  std::uint64_t total = 0;
  for (const auto& data : sheets) {
    // The per-sheet counts go into the run as well. For example, sheet A {"h"},{"1"} with the
    // header kept counts 2 and sheet B {"2"} counts 1, for a total of 3.
    sheet_rows.push_back(count_export_rows(data, columns, options, no_source).value());
    total += sheet_rows.back();
  }
  testing::CaptureSink sink;
  RowProgress progress(sink, static_cast<std::uint32_t>(total));
  auto out = OutputFile::create(path);
  ColumnarRun result;
  // A file that cannot be created returns before any progress event, so progress stays empty.
  if (!out) {
    result.status = out.status();
    return result;
  }
  SheetExportRun run{sheets, columns, options, no_source, sheet_rows, progress, out.value()};
  result.status = format.write(run);
  // With no row counted nothing is committed, which is why NoSelectedRowWritesNothing finds no
  // file at the path.
  if (result.status && total > 0) {
    result.status = out.value().commit();
    result.committed = true;
  }
  // The end event comes after the commit; with no rows it is the only payload,
  // {"current":0,"total":0,"percentage":100.0}.
  progress.finish();
  result.progress = sink.payloads();
  return result;
}

// The expected schema: one entry per name, each nullable and typed as the format's text type.
json text_columns(const Format& format, const std::vector<std::string>& names) {
  json columns = json::array();
  for (const auto& name : names) columns.push_back({{"name", name}, {"nullable", true}, {"type", format.text_type}});
  return columns;
}

// `names` and `rows` are what the reader should report after the header choice and the column
// choice are applied.
struct TableCase {
  const char* what;
  std::vector<MultiSheetData> sheets;
  std::vector<std::uint64_t> columns;
  bool include_header;
  std::vector<std::string> names;
  Rows rows;  // in the order of `names`
};

std::vector<TableCase> table_cases() {
  std::vector<std::string> twenty_cells;
  for (int i = 0; i < 20; ++i) twenty_cells.push_back("v" + std::to_string(i));
  // The column names sorted as strings, so "col10" to "col19" fall between "col1" and "col2".
  const std::vector<std::string> text_order = {"col0",  "col1", "col10", "col11", "col12", "col13", "col14",
                                               "col15", "col16", "col17", "col18", "col19", "col2",  "col3",
                                               "col4",  "col5", "col6",  "col7",  "col8",  "col9"};
  std::vector<std::string> twenty_in_text_order;
  // Strips "col" to find each name's cell, e.g. "col10" gives "v10", so the expected row follows
  // the sorted names.
  for (const auto& name : text_order) twenty_in_text_order.push_back("v" + name.substr(3));
  // Short rows are padded with empty texts up to the widest row of any sheet, and the sheets' rows
  // are stacked in one table. Chosen columns {2, 0} come out as col0 then col1.
  return {
      {"three columns; the header is the first row and numbers stay texts",
       {sheet("S", {{"Name", "Age", "City"}, {"Ann", "42", "Oslo"}, {"Bo", "7.50", ""}})},
       {},
       true,
       {"col0", "col1", "col2"},
       {{"Name", "Age", "City"}, {"Ann", "42", "Oslo"}, {"Bo", "7.50", ""}}},
      {"without the header row",
       {sheet("S", {{"Name", "Age"}, {"Ann", "42"}})},
       {},
       false,
       {"col0", "col1"},
       {{"Ann", "42"}}},
      {"twenty columns stand in text order of their names",
       {sheet("S", {twenty_cells})},
       {},
       true,
       text_order,
       {twenty_in_text_order}},
      {"rows of 2 and 4 cells from two sheets give four columns",
       {sheet("First", {{"a", "b"}}), sheet("Second", {{"c", "d", "e", "f"}, {"g"}})},
       {},
       true,
       {"col0", "col1", "col2", "col3"},
       {{"a", "b", "", ""}, {"c", "d", "e", "f"}, {"g", "", "", ""}}},
      {"chosen columns in list order, non-ASCII texts and line breaks",
       {sheet("S", {{"x", "Zürich", "日本語"}, {"y", "Emoji 😀", "line one\nline two"}})},
       {2, 0},
       true,
       {"col0", "col1"},
       {{"日本語", "x"}, {"line one\nline two", "y"}}},
  };
}

TEST(ColumnarExport, RealReadersSeeOneTableOfTextColumns) {
  testing::ScratchDir dir;
  for (const Format& format : kFormats) {
    for (const TableCase& c : table_cases()) {
      SCOPED_TRACE(std::string(format.name) + ": " + c.what);
      // Each case reuses the same path within a format, so the writer must replace an earlier
      // file.
      const std::string path = dir.file(std::string("out.") + format.name);
      const ColumnarRun run = run_writer(format, c.sheets, c.columns, options_with_header(c.include_header), path);
      ASSERT_TRUE(run.status) << run.status.message();
      const json read = testing::read_columnar(format.reader, path);
      // read_columnar reports a failed or unparsable read under "error", and the reader's own
      // output is printed here.
      ASSERT_FALSE(read.contains("error")) << read["error"].get<std::string>();
      EXPECT_EQ(read["columns"], text_columns(format, c.names));
      EXPECT_EQ(read["rows"], json(c.rows));
      // Checked only when the reader reports a root name.
      if (read.contains("root")) EXPECT_EQ(read["root"], "arrow_schema");
    }
  }
}

// Long texts over many rows: the Parquet column is cut into several pages.
TEST(ColumnarExport, ManyLongRowsComeBackWhole) {
  testing::ScratchDir dir;
  Rows rows;
  // Each row is about 704 bytes, so 2500 rows make about 1.76 MB. The leading index keeps every
  // row distinct so that a lost or repeated page would show.
  for (int i = 0; i < 2500; ++i) rows.push_back({std::to_string(i) + std::string(700, 'x'), std::to_string(i)});
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string path = dir.file(std::string("long.") + format.name);
    ASSERT_TRUE(run_writer(format, {sheet("S", rows)}, {}, options_with_header(true), path).status);
    // More than the 1 MiB of values that one Parquet page holds.
    EXPECT_GT(std::filesystem::file_size(path), std::uintmax_t{1} << 20);
    const json read = testing::read_columnar(format.reader, path);
    ASSERT_FALSE(read.contains("error")) << read["error"].get<std::string>();
    EXPECT_EQ(read["rows"], json(rows));
  }
}

TEST(ColumnarExport, OneProgressEventAtFullBeforeTheEndEvent) {
  testing::ScratchDir dir;
  // 3 is the total: 2 rows from A with its header kept, plus 1 from B.
  const std::string expected = R"({"current":3,"total":3,"percentage":100.0})";
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const ColumnarRun run = run_writer(format, {sheet("A", {{"h"}, {"1"}}), sheet("B", {{"2"}})}, {},
                                       options_with_header(true), dir.file("p.bin"));
    ASSERT_TRUE(run.status);
    // The writer sends one event at full and finish() repeats the same numbers as the end event.
    EXPECT_EQ(run.progress, (std::vector<std::string>{expected, expected}));
  }
}

TEST(ColumnarExport, NoSelectedRowWritesNothing) {
  testing::ScratchDir dir;
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string path = dir.file(std::string("empty.") + format.name);
    // The header left out and only blank rows, which skipEmptyRows drops.
    const ColumnarRun run =
        run_writer(format, {sheet("S", {{"h"}, {" ", ""}, {""}})}, {}, options_with_header(false), path);
    ASSERT_TRUE(run.status);
    EXPECT_FALSE(run.committed);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(run.progress, (std::vector<std::string>{R"({"current":0,"total":0,"percentage":100.0})"}));
  }
}

}  // namespace
}  // namespace qv
