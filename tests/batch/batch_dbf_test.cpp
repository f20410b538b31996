// The batch DBF table: read back by dbfread, its header bytes, the widths in
// bytes (from every row read), the 255-byte cut, the one truncation warning,
// and the tables that cannot be written.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "batch_support.h"
#include "formats/dbf_table.h"

namespace qv {
namespace {

using nlohmann::json;
using testing::batch_options;
using testing::ScratchDir;
using testing::write_file;

constexpr const char* kWarning = "\"WARNING: DBF limit reached (255 chars). Some cells were truncated.\"";

struct DbfOutcome {
  Status status;
  std::string bytes;
  std::vector<std::pair<std::string, std::string>> events;
};

DbfOutcome run_dbf(const std::vector<std::string>& sources, const std::string& destination,
                   ExportOptions options = batch_options(), std::uint32_t total_rows = 0) {
  auto sink = std::make_shared<testing::CaptureSink>();
  BatchExportJob job;
  job.app = sink;
  job.source_paths = sources;
  job.destination_path = destination;
  job.format = "dbf";
  job.total_rows = total_rows;
  job.options = options;
  DbfOutcome outcome{run_batch_export(std::move(job)), "", sink->events};
  if (std::filesystem::is_regular_file(destination)) outcome.bytes = testing::read_file(destination);
  return outcome;
}

// What dbfread finds: {"fields": [[name, type, length]], "records": [[...]]}.
json read_with_dbfread(const std::string& path) {
  const std::string command = std::string("/usr/bin/python3 '") + QV_READ_DBF + "' '" + path + "' 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> chunk;
    while (std::size_t got = std::fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), got);
    if (pclose(pipe) != 0) return json{{"error", output}};
  }
  auto parsed = json::parse(output, nullptr, false);
  return parsed.is_discarded() ? json{{"error", output}} : parsed;
}

unsigned byte_at(const std::string& bytes, std::size_t at) { return static_cast<unsigned char>(bytes.at(at)); }
unsigned u16_at(const std::string& bytes, std::size_t at) { return byte_at(bytes, at) | byte_at(bytes, at + 1) << 8; }
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  return u16_at(bytes, at) | static_cast<std::uint32_t>(u16_at(bytes, at + 2)) << 16;
}

// The header as a reader sees it: version, date, counts, lengths, language
// byte, the descriptors (name, type, length) and the terminator; then the
// records and the end mark.
void expect_table_layout(const std::string& bytes, std::uint32_t records,
                         const std::vector<std::pair<std::string, unsigned>>& fields) {
  const std::size_t header_length = 32 * fields.size() + 33;
  std::size_t record_length = 1;
  for (const auto& field : fields) record_length += field.second;
  ASSERT_EQ(bytes.size(), header_length + records * record_length + 1);
  const DbfDate today = dbf_today_utc();
  EXPECT_EQ(byte_at(bytes, 0), 0x03u);
  EXPECT_EQ(byte_at(bytes, 1), static_cast<unsigned>(today.year - 1900));
  EXPECT_EQ(byte_at(bytes, 2), static_cast<unsigned>(today.month));
  EXPECT_EQ(byte_at(bytes, 3), static_cast<unsigned>(today.day));
  EXPECT_EQ(u32_at(bytes, 4), records);
  EXPECT_EQ(u16_at(bytes, 8), header_length);
  EXPECT_EQ(u16_at(bytes, 10), record_length);
  EXPECT_EQ(byte_at(bytes, 29), 0xF0u);
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::size_t at = 32 + 32 * k;
    EXPECT_EQ(bytes.substr(at, 11), fields[k].first + std::string(11 - fields[k].first.size(), '\0'));
    EXPECT_EQ(bytes[at + 11], 'C');
    EXPECT_EQ(byte_at(bytes, at + 16), fields[k].second);
  }
  EXPECT_EQ(byte_at(bytes, header_length - 1), 0x0Du);
  EXPECT_EQ(byte_at(bytes, bytes.size() - 1), 0x1Au);
}

TEST(BatchDbf, TwoSourcesMakeOneTableThatDbfreadReads) {
  ScratchDir dir;
  write_file(dir.file("a.csv"), "Name,City\nAnn,Köln\n");
  // The second header row is dropped; 1e3 is the number 1000.0.
  write_file(dir.file("b.csv"), "Name,City\nBob,café\n1e3,\n");
  const auto outcome = run_dbf({dir.file("a.csv"), dir.file("b.csv")}, dir.file("out.dbf"));
  ASSERT_TRUE(outcome.status) << outcome.status.message();
  // Widths in bytes: "1000.0" is 6, "Köln" and "café" are 5.
  expect_table_layout(outcome.bytes, 4, {{"Col0", 6}, {"Col1", 5}});
  const json read = read_with_dbfread(dir.file("out.dbf"));
  ASSERT_FALSE(read.contains("error")) << read["error"];
  EXPECT_EQ(read["fields"], json::parse(R"([["Col0","C",6],["Col1","C",5]])"));
  EXPECT_EQ(read["records"],
            json::parse(R"([["Name","City"],["Ann","Köln"],["Bob","café"],["1000.0",""]])"));
  for (const auto& event : outcome.events) EXPECT_NE(event.first, "log-message");
}

TEST(BatchDbf, SourcesOfDifferentWidthsKeepEveryCell) {
  ScratchDir dir;
  write_file(dir.file("two.csv"), "h,h\na,b\n");
  write_file(dir.file("three.csv"), "h,h,h\nc,d,efg\n");
  const auto outcome = run_dbf({dir.file("two.csv"), dir.file("three.csv")}, dir.file("out.dbf"),
                               batch_options(false));
  ASSERT_TRUE(outcome.status) << outcome.status.message();
  expect_table_layout(outcome.bytes, 2, {{"Col0", 1}, {"Col1", 1}, {"Col2", 3}});
  const json read = read_with_dbfread(dir.file("out.dbf"));
  ASSERT_FALSE(read.contains("error")) << read["error"];
  EXPECT_EQ(read["records"], json::parse(R"([["a","b",""],["c","d","efg"]])"));
}

TEST(BatchDbf, LongTextsAreCutAtACharacterBoundaryWithOneWarningFirst) {
  ScratchDir dir;
  const std::string exact(255, 'a');
  std::string accents;
  for (int i = 0; i < 128; ++i) accents += "é";  // 256 bytes
  write_file(dir.file("first.csv"), "h,h\n" + exact + "," + accents + "\n");
  write_file(dir.file("second.csv"), "h,h\nx," + std::string(300, 'b') + "\n");
  const auto outcome = run_dbf({dir.file("first.csv"), dir.file("second.csv")}, dir.file("out.dbf"),
                               batch_options(false), 2);
  ASSERT_TRUE(outcome.status) << outcome.status.message();
  expect_table_layout(outcome.bytes, 2, {{"Col0", 255}, {"Col1", 255}});
  const json read = read_with_dbfread(dir.file("out.dbf"));
  ASSERT_FALSE(read.contains("error")) << read["error"];
  EXPECT_EQ(read["records"][0][0], exact);
  EXPECT_EQ(read["records"][0][1], accents.substr(0, 254));
  EXPECT_EQ(read["records"][1][1], std::string(255, 'b'));
  // One warning, ahead of the writing pass's progress.
  ASSERT_GE(outcome.events.size(), 2u);
  EXPECT_EQ(outcome.events[0], std::make_pair(std::string("log-message"), std::string(kWarning)));
  int warnings = 0;
  for (const auto& event : outcome.events) warnings += event.first == "log-message" ? 1 : 0;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(outcome.events.back().first, "export-progress");

  // Exactly 255 bytes is no cut and no warning.
  write_file(dir.file("exact.csv"), "h\n" + exact + "\n");
  const auto fits = run_dbf({dir.file("exact.csv")}, dir.file("exact.dbf"), batch_options(false), 1);
  ASSERT_TRUE(fits.status) << fits.status.message();
  for (const auto& event : fits.events) EXPECT_NE(event.first, "log-message");
}

// The fields come from every row read, the rows left out as empty or
// repeated included (an empty row of the second source is the widest), and
// every row read counts towards the progress, the header rows too; only the
// rows kept become records.
TEST(BatchDbf, RowsLeftOutWidenTheTableAndCountAsRead) {
  ScratchDir dir;
  write_file(dir.file("two.csv"), "h,h\na,b\na,b\n");
  write_file(dir.file("five.csv"), "h,h,h,h,h\n,,,,\n");
  ExportOptions options = batch_options(false);
  options.skipEmptyRows = true;
  options.skipDuplicates = true;
  const auto outcome = run_dbf({dir.file("two.csv"), dir.file("five.csv")}, dir.file("out.dbf"), options, 5);
  ASSERT_TRUE(outcome.status) << outcome.status.message();
  expect_table_layout(outcome.bytes, 1, {{"Col0", 1}, {"Col1", 1}, {"Col2", 1}, {"Col3", 1}, {"Col4", 1}});
  const json read = read_with_dbfread(dir.file("out.dbf"));
  ASSERT_FALSE(read.contains("error")) << read["error"];
  EXPECT_EQ(read["records"], json::parse(R"([["a","b","","",""]])"));
  ASSERT_EQ(outcome.events.size(), 1u);
  EXPECT_EQ(outcome.events[0].first, "export-progress");
  EXPECT_EQ(json::parse(outcome.events[0].second)["current"], 5);
}

// Records are laid out a mebibyte at a time, whole blocks of read rows
// together: a first row of long texts makes records so long that a block of
// the short rows after it holds far more than a mebibyte of records, and is
// cut inside; every record still comes once, in order.
TEST(BatchDbf, ABlockOfMoreRecordsThanAPieceHoldsIsCutWithoutLosingARow) {
  ScratchDir dir;
  const std::string wide(255, 'w');
  std::string csv = wide;
  for (int k = 1; k < 40; ++k) csv += "," + wide;
  csv += "\n";
  constexpr int kShortRows = 3000;
  for (int r = 0; r < kShortRows; ++r) csv += "r" + std::to_string(r) + std::string(39, ',') + "\n";
  write_file(dir.file("wide.csv"), csv);
  const auto outcome = run_dbf({dir.file("wide.csv")}, dir.file("out.dbf"), batch_options(true), kShortRows + 1);
  ASSERT_TRUE(outcome.status) << outcome.status.message();
  const json read = read_with_dbfread(dir.file("out.dbf"));
  ASSERT_FALSE(read.contains("error")) << read["error"];
  const json& records = read["records"];
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kShortRows + 1));
  EXPECT_EQ(records[0], json(std::vector<std::string>(40, wide)));
  std::vector<std::string> short_row(40, "");
  for (int r = 0; r < kShortRows; ++r) {
    short_row[0] = "r" + std::to_string(r);
    ASSERT_EQ(records[r + 1], json(short_row)) << "record " << r + 1;
  }
}

// The rows wait in temporary files until the fields are known: when those
// cannot be made, the export fails with the system's text and the
// destination keeps what it held.
TEST(BatchDbf, RowsThatCannotWaitLeaveTheDestinationAsItWas) {
  ScratchDir dir;
  write_file(dir.file("a.csv"), "h\nx\n");
  write_file(dir.file("out.dbf"), "earlier");
  const char* before = std::getenv("TMPDIR");
  const std::string kept = before != nullptr ? before : "";
  setenv("TMPDIR", dir.file("missing").c_str(), 1);
  const auto outcome = run_dbf({dir.file("a.csv")}, dir.file("out.dbf"));
  if (before != nullptr) setenv("TMPDIR", kept.c_str(), 1); else unsetenv("TMPDIR");
  ASSERT_FALSE(outcome.status);
  EXPECT_EQ(outcome.status.message(), "I/O error: No such file or directory (os error 2)");
  EXPECT_EQ(outcome.bytes, "earlier");
  for (const auto& event : outcome.events) EXPECT_NE(event.first, "export-progress");
}

TEST(BatchDbf, ARunWithoutRowsIsATableWithoutRecords) {
  ScratchDir dir;
  write_file(dir.file("empty.csv"), "");
  write_file(dir.file("blank.csv"), "h\n\"\"\n\"\"\n");
  ExportOptions skip_empty = batch_options(false);
  skip_empty.skipEmptyRows = true;
  struct Case {
    const char* source;
    ExportOptions options;
    std::vector<std::pair<std::string, unsigned>> fields;
  };
  const Case cases[] = {
      // Readers refuse a table without fields: one field of one byte.
      {"empty.csv", batch_options(), {{"Col0", 1}}},
      // Every row dropped as empty: the measured field stays, no record.
      {"blank.csv", skip_empty, {{"Col0", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto outcome = run_dbf({dir.file(c.source)}, dir.file("out.dbf"), c.options);
    ASSERT_TRUE(outcome.status) << outcome.status.message();
    expect_table_layout(outcome.bytes, 0, c.fields);
    const json read = read_with_dbfread(dir.file("out.dbf"));
    ASSERT_FALSE(read.contains("error")) << read["error"];
    EXPECT_EQ(read["records"], json::array());
  }
}

TEST(BatchDbf, TablesBeyondTheHeadersLengthsAreRefusedBeforeAnythingIsWritten) {
  ScratchDir dir;
  auto row_of = [](std::size_t cells, const std::string& text) {
    std::string row;
    for (std::size_t i = 0; i < cells; ++i) row += (i == 0 ? "" : ",") + text;
    return row + "\n";
  };
  write_file(dir.file("many.csv"), row_of(2047, "x"));
  write_file(dir.file("wide.csv"), row_of(300, std::string(255, 'w')));
  struct Case {
    const char* source;
    const char* failure;
  };
  const Case cases[] = {
      {"many.csv", "A DBF table holds at most 2046 fields; this one would need 2047"},
      {"wide.csv", "A DBF record holds at most 65535 bytes; this one would need 76501"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    write_file(dir.file("out.dbf"), "earlier");
    const auto outcome = run_dbf({dir.file(c.source)}, dir.file("out.dbf"));
    ASSERT_FALSE(outcome.status);
    EXPECT_EQ(outcome.status.message(), c.failure);
    EXPECT_EQ(outcome.bytes, "earlier");
    for (const auto& event : outcome.events) EXPECT_NE(event.first, "export-progress");
  }
}

TEST(BatchDbf, AFailureWhileFinishingTheTableIsReported) {
  ScratchDir dir;
  write_file(dir.file("a.csv"), "h\nx\n");
  const auto outcome = run_dbf({dir.file("a.csv")}, "/dev/full");
  ASSERT_FALSE(outcome.status);
  EXPECT_EQ(outcome.status.message(), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace qv
