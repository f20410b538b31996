// What export_xlsx does around the cells: refusals that leave no file, the
// progress events of both paths, and the choice between rewrite and new
// workbook. The cells themselves are read back by the scripted checks.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <xlsxwriter.h>
#include <zip.h>

#include "../app/child_process.h"
#include "core/event_sink.h"
#include "export/export_progress.h"
#include "xlsx/xlsx_export.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_texts.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class CapturingSink : public EventSink {
 public:
  void emit(std::string_view name, std::string payload) override {
    EXPECT_EQ(name, "export-progress");
    payloads.push_back(std::move(payload));
  }
  std::vector<std::string> payloads;
};

class XlsxExport : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("qv_xlsx_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  Status run(const std::vector<MultiSheetData>& sheets, const std::string& destination,
             std::optional<std::string> source = std::nullopt, std::vector<std::uint64_t> columns = {},
             ExportOptions options = {}) {
    std::uint32_t total = 0;
    for (const auto& sheet : sheets) total += static_cast<std::uint32_t>(sheet.rows.size());
    RowProgress progress(sink_, total);
    return export_xlsx(sheets, destination, options, columns, source, progress);
  }

  // A source workbook with one sheet "Data": a header and `rows` rows of numbers.
  std::string make_source(const std::string& name, int rows) {
    const std::string file = path(name);
    lxw_workbook* workbook = workbook_new(file.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
    worksheet_write_string(sheet, 0, 0, "id", nullptr);
    worksheet_write_string(sheet, 0, 1, "name", nullptr);
    for (int r = 1; r <= rows; ++r) {
      worksheet_write_number(sheet, r, 0, r, nullptr);
      worksheet_write_string(sheet, r, 1, ("n" + std::to_string(r)).c_str(), nullptr);
    }
    EXPECT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    return file;
  }

  static std::string read_bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static MultiSheetData sheet(std::string name, std::vector<std::vector<std::string>> rows) {
    MultiSheetData data;
    data.name = std::move(name);
    data.rows = std::move(rows);
    return data;
  }

  fs::path folder_;
  CapturingSink sink_;
};

TEST_F(XlsxExport, RefusedCellsLeaveNoFileAndKeepAnEarlierOne) {
  const std::string too_wide_row(xlsx::kMaxColumns + 1, 'x');
  const struct {
    const char* label;
    std::vector<std::vector<std::string>> rows;
    const char* failure;  // null: accepted
  } cases[] = {
      {"text of 32,767 characters", {{std::string(32767, 'a')}}, nullptr},
      {"text of 32,768 characters", {{"ok", std::string(32768, 'a')}}, "String exceeds Excel's limit of 32,767 characters."},
      {"16,384 columns", {std::vector<std::string>(16384, "1")}, nullptr},
      {"16,385 columns", {std::vector<std::string>(16385, "1")},
       "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string destination = path("out.xlsx");
    std::ofstream(destination) << "earlier";
    const Status status = run({sheet("S", c.rows)}, destination);
    if (c.failure == nullptr) {
      EXPECT_TRUE(status.is_ok()) << status.message();
      EXPECT_NE(read_bytes(destination), "earlier");
    } else {
      ASSERT_FALSE(status.is_ok());
      EXPECT_EQ(status.message(), c.failure);
      EXPECT_EQ(read_bytes(destination), "earlier");
    }
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"out.xlsx"});
    fs::remove(destination);
  }
}

TEST_F(XlsxExport, RowPastTheLastWorksheetRowIsRefusedWithoutAFile) {
  // 1,048,577 rows: the header at row 0 and data up to row 1,048,576, one too many.
  std::vector<std::vector<std::string>> rows(xlsx::kMaxRows + 1, std::vector<std::string>{"x"});
  const Status status = run({sheet("S", std::move(rows))}, path("big.xlsx"));
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).");
  EXPECT_TRUE(folder_entries().empty());
}

TEST_F(XlsxExport, NewWorkbookReportsEveryRowThenTheEnd) {
  const Status status = run({sheet("A", {{"h"}, {"1"}}), sheet("B", {{"h"}, {"2"}})}, path("out.xls"));
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_EQ(sink_.payloads, (std::vector<std::string>{R"({"current":1,"total":4,"percentage":25.0})",
                                                      R"({"current":2,"total":4,"percentage":50.0})",
                                                      R"({"current":3,"total":4,"percentage":75.0})",
                                                      R"({"current":4,"total":4,"percentage":100.0})",
                                                      R"({"current":4,"total":4,"percentage":100.0})"}));
}

TEST_F(XlsxExport, RewriteReportsItsRowsThenTheEndAndCanReplaceItsSource) {
  const std::string source = make_source("Book.XLSX", 2);
  const std::string before = read_bytes(source);
  const Status status = run({sheet("Data", {{"id", "name"}, {"1", "n1"}, {"2", "changed"}})}, source, source);
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_EQ(sink_.payloads.size(), 4u);
  EXPECT_EQ(sink_.payloads[2], R"({"current":3,"total":3,"percentage":100.0})");
  EXPECT_EQ(sink_.payloads.back(), R"({"current":3,"total":3,"percentage":100.0})");
  EXPECT_NE(read_bytes(source), before);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"Book.XLSX"});
}

TEST_F(XlsxExport, RewriteWithNoMatchingSheetCopiesTheSourceUnchanged) {
  const std::string source = make_source("book.xlsx", 2);
  const Status status = run({sheet("Data ", {{"id", "name"}})}, path("copy.xlsx"), source);
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_EQ(read_bytes(path("copy.xlsx")), read_bytes(source));
  // Nothing written, nothing counted.
  EXPECT_EQ(sink_.payloads, std::vector<std::string>{R"({"current":0,"total":0,"percentage":100.0})"});
}

TEST_F(XlsxExport, RefusedRewriteKeepsTheSource) {
  const std::string source = make_source("book.xlsx", 1);
  const std::string before = read_bytes(source);
  const Status status = run({sheet("Data", {{"id", "name"}, {"1", std::string(40000, 'z')}})}, source, source);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), "String exceeds Excel's limit of 32,767 characters.");
  EXPECT_EQ(read_bytes(source), before);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"book.xlsx"});
}

TEST_F(XlsxExport, UnreadableOrOtherSourcesGiveANewWorkbook) {
  std::ofstream(path("broken.xlsx")) << "not a zip package";
  const std::string good = make_source("old.xls", 1);
  for (const std::optional<std::string>& source :
       {std::optional<std::string>(path("broken.xlsx")), std::optional<std::string>(good),
        std::optional<std::string>(path("missing.xlsx")), std::optional<std::string>()}) {
    SCOPED_TRACE(source.value_or("no source"));
    sink_.payloads.clear();
    const Status status = run({sheet("Data", {{"id"}, {"7"}})}, path("out.xlsx"), source);
    ASSERT_TRUE(status.is_ok()) << status.message();
    // Only a new workbook ends with the end-of-run event after the per-row ones.
    EXPECT_EQ(sink_.payloads.size(), 3u);
    int error = 0;
    zip_t* archive = zip_open(path("out.xlsx").c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    EXPECT_GE(zip_name_locate(archive, "xl/worksheets/sheet1.xml", 0), 0);
    zip_discard(archive);
  }
}

// Replaces one part of the package at `file` with `content`.
void replace_part(const std::string& file, const char* part, const std::string& content) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), 0, &error);
  ASSERT_NE(archive, nullptr);
  zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
  ASSERT_GE(zip_file_add(archive, part, source, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(archive), 0);
}

TEST_F(XlsxExport, DamagedSourcePartsGiveANewWorkbookInsteadOfACrash) {
  const struct {
    const char* label;
    const char* part;
    std::string content;
  } cases[] = {
      {"truncated worksheet", "xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">"},
      {"rows out of order", "xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
       "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"1\"><c r=\"A1\"><v>2</v></c></row></sheetData></worksheet>"},
      {"worksheet with a DOCTYPE", "xl/worksheets/sheet1.xml",
       "<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\">]><worksheet><sheetData/></worksheet>"},
      {"styles that are not XML", "xl/styles.xml", "<styleSheet><fonts>"},
      {"no worksheet element", "xl/worksheets/sheet1.xml", "<chartsheet/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string source = make_source("damaged.xlsx", 2);
    replace_part(source, c.part, c.content);
    sink_.payloads.clear();
    const Status status = run({sheet("Data", {{"id", "name"}, {"1", "n1"}, {"2", "n2"}})}, path("out.xlsx"), source);
    ASSERT_TRUE(status.is_ok()) << status.message();
    ASSERT_FALSE(sink_.payloads.empty());
    // The end-of-run event repeats the last count: only a new workbook sends it.
    EXPECT_EQ(sink_.payloads.back(), R"({"current":3,"total":3,"percentage":100.0})");
    EXPECT_EQ(sink_.payloads.size(), 4u);
  }
}

TEST_F(XlsxExport, SaveIntoAMissingFolderFailsWithTheRewriteText) {
  const std::string source = make_source("book.xlsx", 1);
  const Status status = run({sheet("Data", {{"id", "name"}, {"5", "n1"}})}, path("no/such/out.xlsx"), source);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), "Failed to save modified Excel: No such file or directory (os error 2)");
}

// The uncompressed size of `part` in the package at `file`.
std::uint64_t part_size(const std::string& file, const char* part) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return 0;
  zip_stat_t stat;
  const bool found = zip_stat(archive, part, 0, &stat) == 0;
  zip_discard(archive);
  return found ? stat.size : 0;
}

TEST_F(XlsxExport, AFailedWriteNamesTheSystemsCause) {
  std::vector<std::vector<std::string>> rows = {{"n", "text"}};
  for (int i = 0; i < 20000; ++i) rows.push_back({std::to_string(i * 7), "row " + std::to_string(i)});
  const std::vector<MultiSheetData> sheets = {sheet("S", rows)};

  // The plain write first: its worksheet part gives the limits below.
  ASSERT_TRUE(run(sheets, path("plain.xlsx")).is_ok());
  const std::uint64_t zipped = fs::file_size(path("plain.xlsx"));
  const std::uint64_t worksheet = part_size(path("plain.xlsx"), "xl/worksheets/sheet1.xml");
  ASSERT_LT(zipped * 2, worksheet);
  fs::remove(path("plain.xlsx"));

  // A full device fails while the zip is written.
  EXPECT_EQ(run(sheets, "/dev/full").message(), "No space left on device (os error 28)");
  EXPECT_TRUE(run(sheets, "/dev/null").is_ok());

  // Under a file size limit: the worksheet's compressed rows, kept in a
  // temporary file until the worksheet is complete, do not fit, or they fit
  // but the package written from them does not.
  const struct {
    const char* label;
    std::uint64_t limit;
    std::string failure;
  } cases[] = {
      {"temporary rows cut short", 4096, "I/O error: File too large (os error 27)"},
      {"package cut short", zipped - 1, "File too large (os error 27)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string destination = path("out.xlsx");
    std::ofstream(destination) << "earlier";
    const auto failure = testing::text_from_child([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("no file size limit");
      return run(sheets, destination).message();
    });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, c.failure);
    EXPECT_EQ(read_bytes(destination), "earlier");
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"out.xlsx"});
  }
}

TEST_F(XlsxExport, AFailedRewriteNamesTheSystemsCause) {
  const std::string source = make_source("book.xlsx", 1);
  std::vector<std::vector<std::string>> rows = {{"id", "name"}};
  for (int i = 0; i < 20000; ++i) rows.push_back({std::to_string(i), "name " + std::to_string(i * 13)});
  // The copy of the source fits under the limit, the rewritten package does not.
  const std::uint64_t limit = fs::file_size(source) + 4096;
  const auto failure = testing::text_from_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit file_size{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &file_size) != 0) throw std::runtime_error("no file size limit");
    return run({sheet("Data", rows)}, path("out.xlsx"), source).message();
  });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, "Failed to save modified Excel: File too large (os error 27)");
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"book.xlsx"});
}

}  // namespace
}  // namespace qv
