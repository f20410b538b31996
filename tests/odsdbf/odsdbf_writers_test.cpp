// The ODS and DBF writers as files: the DBF bytes a reader relies on, the
// limits of the format, progress, and the ODS package's first member.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "formats/dbf_table.h"
#include "odsdbf_run.h"
#include "support/scratch_dir.h"

namespace qv {
namespace {

using testing::CaptureSink;
using testing::odsdbf_sheet;
using testing::OdsDbf;
using testing::read_file;
using testing::ScratchDir;

unsigned byte_at(const std::string& bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }
unsigned u16_at(const std::string& bytes, std::size_t at) { return byte_at(bytes, at) | byte_at(bytes, at + 1) << 8; }

TEST(DbfWriter, LaysOutHeaderDescriptorsRecordsAndEndMark) {
  ScratchDir dir;
  CaptureSink sink;
  const std::string path = dir.file("t.dbf");
  ASSERT_TRUE(run_odsdbf_writer(OdsDbf::Dbf, {odsdbf_sheet("S", {{"ab", "c"}, {"d"}})}, path, sink));
  const std::string bytes = read_file(path);
  const DbfDate today = dbf_today_utc();

  EXPECT_EQ(byte_at(bytes, 0), 0x03u);
  EXPECT_EQ(byte_at(bytes, 1), static_cast<unsigned>(today.year - 1900));
  EXPECT_EQ(byte_at(bytes, 2), static_cast<unsigned>(today.month));
  EXPECT_EQ(byte_at(bytes, 3), static_cast<unsigned>(today.day));
  EXPECT_EQ(u16_at(bytes, 4) | u16_at(bytes, 6) << 16, 2u);  // records
  EXPECT_EQ(u16_at(bytes, 8), 32u * 2 + 33);                 // header length
  EXPECT_EQ(u16_at(bytes, 10), 1u + 2 + 1);                  // record length
  EXPECT_EQ(byte_at(bytes, 29), 0xF0u);
  EXPECT_EQ(bytes.substr(32, 11), std::string("Col0\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(bytes[32 + 11], 'C');
  EXPECT_EQ(byte_at(bytes, 32 + 16), 2u);
  EXPECT_EQ(bytes.substr(64, 4), "Col1");
  EXPECT_EQ(byte_at(bytes, 64 + 16), 1u);
  EXPECT_EQ(byte_at(bytes, 96), 0x0Du);
  EXPECT_EQ(bytes.substr(97), " abc d  \x1a");
}

TEST(DbfWriter, RunWithoutRowsLeavesNoFileAndSucceeds) {
  ScratchDir dir;
  CaptureSink sink;
  ExportOptions options;
  options.includeHeader = false;
  const std::string path = dir.file("none.dbf");
  ASSERT_TRUE(run_odsdbf_writer(OdsDbf::Dbf, {odsdbf_sheet("S", {{"header"}, {" "}})}, path, sink, {}, options));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(sink.payloads(), std::vector<std::string>{R"({"current":0,"total":0,"percentage":100.0})"});
  // Only the writer's temporary file could have been there, and it is gone.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DbfWriter, TableBeyondTheHeaderLimitsFailsWithoutFile) {
  ScratchDir dir;
  CaptureSink sink;
  // 300 fields of 255 bytes: a record of 76,501 bytes, past the 16-bit length.
  std::vector<std::string> row(300, std::string(255, 'x'));
  const std::string path = dir.file("wide.dbf");
  Status status = run_odsdbf_writer(OdsDbf::Dbf, {odsdbf_sheet("S", {row})}, path, sink);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.message(), "A DBF record holds at most 65535 bytes; this one would need 76501");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(sink.payloads().empty());
}

TEST(DbfFields, LimitsOfTheFormat) {
  struct Case {
    std::vector<DbfField> fields;
    std::string failure;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {std::vector<DbfField>(2046, DbfField{"Col", 1}), ""},
      {std::vector<DbfField>(2047, DbfField{"Col", 1}), "A DBF table holds at most 2046 fields; this one would need 2047"},
      {{DbfField{"Col12345678", 1}}, ""},
      {{DbfField{"Col123456789", 1}}, "The DBF field name Col123456789 is longer than 11 bytes"},
      {{DbfField{"", 1}}, "A DBF field name must be 1 to 11 bytes without NUL"},
      {{DbfField{"Col0", 0}}, "The DBF field Col0 must be 1 to 255 bytes long"},
      {std::vector<DbfField>(257, DbfField{"Col", 255}), "A DBF record holds at most 65535 bytes; this one would need 65536"},
  };
  for (const auto& c : cases) {
    Status status = check_dbf_fields(c.fields);
    EXPECT_EQ(status ? std::string() : status.message(), c.failure) << c.fields.size() << " fields";
  }
}

TEST(DbfFields, CutsKeepWholeCharacters) {
  struct Case {
    std::string text;
    std::size_t max_bytes;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"abc", 3, "abc"},       {"abcd", 3, "abc"},     {"aé", 2, "a"},  {"aé", 3, "aé"},
      {"日本", 5, "日"},       {"😀x", 3, ""},         {"😀x", 4, "😀"}, {"", 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.max_bytes), c.kept) << c.text << " " << c.max_bytes;

  // A cut in a record fills the rest of the field with spaces; a missing
  // value gives a field of spaces.
  std::string record;
  append_dbf_record(record, {DbfField{"Col0", 3}, DbfField{"Col1", 2}}, {"aé€"});
  EXPECT_EQ(record, " aé  ");
}

// Both writers send one event per row (step 1 below 200 rows), then the
// end-of-run event.
TEST(OdsDbfWriters, ProgressPerRowThenEndOfRun) {
  for (OdsDbf format : {OdsDbf::Ods, OdsDbf::Dbf}) {
    ScratchDir dir;
    CaptureSink sink;
    ASSERT_TRUE(run_odsdbf_writer(format, {odsdbf_sheet("A", {{"h"}, {"1"}}), odsdbf_sheet("B", {{"h"}})},
                                  dir.file("p.out"), sink));
    EXPECT_EQ(sink.payloads(), (std::vector<std::string>{
                                   R"({"current":1,"total":3,"percentage":33.33333333333333})",
                                   R"({"current":2,"total":3,"percentage":66.66666666666666})",
                                   R"({"current":3,"total":3,"percentage":100.0})",
                                   R"({"current":3,"total":3,"percentage":100.0})",
                               }));
  }
}

// A source longer than the page's 500 rows: the rows past them follow the
// page's rows, in both passes of the DBF table too.
TEST(OdsDbfWriters, SourceRowsPastThePageFollowThePageRows) {
  ScratchDir dir;
  const std::string source = dir.file("long.csv");
  std::string csv = "name,code\n";
  std::vector<std::vector<std::string>> page_rows = {{"name", "code"}};
  for (int i = 1; i < 700; ++i) {
    const std::string name = "row " + std::to_string(i);
    const std::string code(i % 7 + 1, 'c');
    csv += name + "," + code + "\n";
    if (page_rows.size() < 500) page_rows.push_back({name, code});
  }
  page_rows[1][0] = "edited";  // the page's edit wins for its rows
  testing::write_file(source, csv);

  CaptureSink sink;
  const std::string path = dir.file("long.dbf");
  MultiSheetData sheet = odsdbf_sheet("Data", page_rows);
  sheet.rowsHeldBack = 200;
  ASSERT_TRUE(run_odsdbf_writer(OdsDbf::Dbf, {sheet}, path, sink, {}, {}, source));
  const std::string bytes = read_file(path);
  const std::size_t header = 32 * 2 + 33, record = 1 + 7 + 7;  // "row 699" and "ccccccc"
  ASSERT_EQ(u16_at(bytes, 8), header);
  ASSERT_EQ(u16_at(bytes, 10), record);
  EXPECT_EQ(u16_at(bytes, 4), 700u);
  ASSERT_EQ(bytes.size(), header + 700 * record + 1);
  EXPECT_EQ(bytes.substr(header + record, record), " edited cc     ");
  EXPECT_EQ(bytes.substr(header + 699 * record, record), " row 699ccccccc");
  EXPECT_EQ(sink.payloads().back(), R"({"current":700,"total":700,"percentage":100.0})");
}

// Readers recognise an ODS file by an uncompressed "mimetype" member at the
// very start, without extra fields.
TEST(OdsWriter, PackageStartsWithStoredMimetype) {
  ScratchDir dir;
  CaptureSink sink;
  const std::string path = dir.file("m.ods");
  ASSERT_TRUE(run_odsdbf_writer(OdsDbf::Ods, {odsdbf_sheet("S", {{"a"}})}, path, sink));
  const std::string bytes = read_file(path);
  ASSERT_GT(bytes.size(), 84u);
  EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
  EXPECT_EQ(u16_at(bytes, 8), 0u);   // stored
  EXPECT_EQ(u16_at(bytes, 26), 8u);  // name length
  EXPECT_EQ(u16_at(bytes, 28), 0u);  // extra field length
  EXPECT_EQ(bytes.substr(30, 54), "mimetypeapplication/vnd.oasis.opendocument.spreadsheet");
}

}  // namespace
}  // namespace qv
