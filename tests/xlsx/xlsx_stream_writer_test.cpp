// The new-workbook writer across many chunks of cells: every cell reaches the
// worksheet where it was written, in order, and a cell refused after many
// others leaves the destination as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zip.h>

#include "reading/read_source_rows.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/new_workbook/xlsx_stream_writer.h"

namespace qv::xlsx {
namespace {

namespace fs = std::filesystem;

class XlsxStreamWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds the process id and the test's name, so concurrent runs and tests don't
    // share files; anything left from an earlier run is removed first.
    folder_ = fs::temp_directory_path() /
              ("qv_xlsx_stream_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

// Row r: its number, a text whose length varies (some long enough that a few
// rows fill a chunk's texts), a boolean, a formatted blank, a text to escape.
std::string long_text(int r) { return std::string(static_cast<std::size_t>(r % 97 == 0 ? 20000 : r % 13), 'a' + r % 26); }

// Row 0 and every 97th row carry a 20,000-character text; the others carry r % 13 characters, none
// for multiples of 13.
constexpr int kRows = 30000;

// kRows rows of the kinds above, the rows of a second worksheet, saved.
Status write_rows_workbook(const std::string& file, std::size_t workers) {
  // workers is passed through so the same content can be written with any number of them.
  auto created = XlsxStreamWriter::create(file, {.fit_widths = true, .workers = workers});
  if (!created) return created.status();
  XlsxStreamWriter& writer = created.value();
  if (Status added = writer.add_worksheet("Sheet1"); !added) return added;
  CellFormatKey bold_key;
  bold_key.bold = true;
  const CellStyleId bold = writer.style(bold_key);
  // Five cells per row in columns 0 to 4; the first failing write ends the workbook with its
  // status.
  for (int r = 0; r < kRows; ++r) {
    for (Status written : {writer.write_number(r, 0, r + 0.5, kPlainStyle),
                           writer.write_text(r, 1, "t" + long_text(r), kPlainStyle),
                           writer.write_boolean(r, 2, r % 2 == 0, bold), writer.write_blank(r, 3, bold),
                           writer.write_text(r, 4, "line\r" + std::to_string(r), kPlainStyle)}) {
      if (!written) return written;
    }
  }
  // Sheet1 is finished before the second worksheet is added.
  if (Status finished = writer.finish_worksheet(/*freeze_header=*/true); !finished) return finished;
  if (Status added = writer.add_worksheet("Second"); !added) return added;
  // Every seventh row, column 3 only: rows 0, 7, ... 29995, which is (30000 + 6) / 7 = 4286
  // numbers.
  for (int r = 0; r < kRows; r += 7) {
    if (Status written = writer.write_number(r, 3, r + 0.25, kPlainStyle); !written) return written;
  }
  return writer.save();
}

// Each member of the package: its name and its stored (compressed) bytes.
std::vector<std::pair<std::string, std::string>> stored_members(const std::string& file) {
  std::vector<std::pair<std::string, std::string>> members;
  int error = 0;
  // If the archive can't be opened the list stays empty, which fails the member-count check.
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return members;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, i, 0, &stat);
    std::string bytes(stat.comp_size, '\0');
    // ZIP_FL_COMPRESSED reads the bytes as stored, so two packages compare equal only if their
    // compressed data matches, not just what it unpacks to.
    zip_file_t* member = zip_fopen_index(archive, i, ZIP_FL_COMPRESSED);
    if (member != nullptr) {
      // The buffer is cut to what zip_fread returned, a negative result counting as nothing read.
      bytes.resize(static_cast<std::size_t>(std::max<zip_int64_t>(zip_fread(member, bytes.data(), bytes.size()), 0)));
      zip_fclose(member);
    }
    members.emplace_back(stat.name, std::move(bytes));
  }
  // zip_discard closes the archive without writing to it.
  zip_discard(archive);
  return members;
}

TEST_F(XlsxStreamWriterTest, ManyRowsArriveInOrderWithTheirKinds) {
  ASSERT_TRUE(write_rows_workbook(path("rows.xlsx"), 4));

  int next = 0;
  std::vector<double> second;
  // Sheet1's rows arrive in order; next counts them and gives each its expected r.
  const Status read = read_source_rows(path("rows.xlsx"), [&](std::string_view sheet, const std::vector<CellValue>& row) {
    if (sheet == "Second") {
      // Second's rows hold their number last; rows whose last cell is null are skipped.
      if (!row.empty() && !is_null(row.back())) second.push_back(std::get<double>(row.back()));
      return Status::ok();
    }
    const int r = next++;
    EXPECT_EQ(row.size(), 5u);
    // A row of the wrong width returns a failure instead of reading cells it lacks.
    if (row.size() != 5u) return Status::failure("width");
    EXPECT_EQ(std::get<double>(row[0]), r + 0.5);
    EXPECT_EQ(std::get<std::string>(row[1]), "t" + long_text(r));
    EXPECT_EQ(std::get<bool>(row[2]), r % 2 == 0);
    // The bold blank has a style but no value, and reads back as null.
    EXPECT_TRUE(is_null(row[3]));
    EXPECT_EQ(std::get<std::string>(row[4]), "line\r" + std::to_string(r));
    // HasFailure covers every expectation so far in this test, so after the first mismatch each
    // later row returns a failure too.
    return ::testing::Test::HasFailure() ? Status::failure("row " + std::to_string(r)) : Status::ok();
  });
  ASSERT_TRUE(read) << read.message();
  EXPECT_EQ(next, kRows);
  ASSERT_EQ(second.size(), static_cast<std::size_t>((kRows + 6) / 7));
  for (std::size_t i = 0; i < second.size(); ++i) EXPECT_EQ(second[i], static_cast<double>(i * 7) + 0.25);
}

// The rows are turned into XML by several workers at once; the file is the
// same whatever their number, none included.
TEST_F(XlsxStreamWriterTest, ThePackageIsTheSameForAnyNumberOfWorkers) {
  // Zero workers is the baseline every other count must match byte for byte.
  ASSERT_TRUE(write_rows_workbook(path("alone.xlsx"), 0));
  const auto alone = stored_members(path("alone.xlsx"));
  ASSERT_EQ(alone.size(), 8u);
  for (const std::size_t workers : {1u, 3u, 8u}) {
    const std::string file = path("workers" + std::to_string(workers) + ".xlsx");
    ASSERT_TRUE(write_rows_workbook(file, workers));
    // Vector equality compares the names, the order and the stored bytes of each member.
    EXPECT_TRUE(stored_members(file) == alone) << workers << " workers";
  }
}

TEST_F(XlsxStreamWriterTest, ACellRefusedAfterManyLeavesTheEarlierFile) {
  const std::string destination = path("out.xlsx");
  // These bytes must survive every refused write.
  std::ofstream(destination) << "earlier";
  // Columns count from 0 here, so kMaxColumns is one past the last; the text is one unit past
  // kMaxStringUnits.
  const struct {
    const char* label;
    std::uint64_t column;
    std::string text;
    std::string_view failure;
  } cases[] = {
      {"column past the last", kMaxColumns, "x", kCellOutsideLimitsText},
      {"text too long", 0, std::string(kMaxStringUnits + 1, 'x'), kStringTooLongText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    {
      // The writer lives only in this block, so it is destroyed unsaved after the refusal.
      auto created = XlsxStreamWriter::create(destination, {});
      ASSERT_TRUE(created) << created.message();
      XlsxStreamWriter& writer = created.value();
      ASSERT_TRUE(writer.add_worksheet("Sheet1"));
      // 20,000 rows go in first so the refusal comes after many cells.
      for (int r = 0; r < 20000; ++r) ASSERT_TRUE(writer.write_text(r, 0, "row " + std::to_string(r), kPlainStyle));
      const Status refused = writer.write_text(20000, c.column, c.text, kPlainStyle);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.message(), c.failure);
    }  // dropped unsaved
    std::ifstream in(destination);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
    // The folder holds one entry, the destination, so no other file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace qv::xlsx
