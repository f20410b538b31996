// The new-workbook writer across many chunks of cells: every cell reaches the
// worksheet where it was written, in order, and a cell refused after many
// others leaves the destination as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "reading/read_source_rows.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_stream_writer.h"

namespace qv::xlsx {
namespace {

namespace fs = std::filesystem;

class XlsxStreamWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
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

TEST_F(XlsxStreamWriterTest, ManyRowsArriveInOrderWithTheirKinds) {
  constexpr int kRows = 30000;
  auto created = XlsxStreamWriter::create(path("rows.xlsx"), /*fit_widths=*/true);
  ASSERT_TRUE(created) << created.message();
  XlsxStreamWriter& writer = created.value();
  ASSERT_TRUE(writer.add_worksheet("Sheet1"));
  CellFormatKey bold;
  bold.bold = true;
  for (int r = 0; r < kRows; ++r) {
    ASSERT_TRUE(writer.write_number(r, 0, r + 0.5, {}));
    ASSERT_TRUE(writer.write_text(r, 1, "t" + long_text(r), {}));
    ASSERT_TRUE(writer.write_boolean(r, 2, r % 2 == 0, bold));
    ASSERT_TRUE(writer.write_blank(r, 3, bold));
    ASSERT_TRUE(writer.write_text(r, 4, "line\r" + std::to_string(r), {}));
  }
  writer.finish_worksheet(/*freeze_header=*/true);
  ASSERT_TRUE(writer.save());

  int next = 0;
  const Status read = read_source_rows(path("rows.xlsx"), [&](std::string_view, const std::vector<CellValue>& row) {
    const int r = next++;
    EXPECT_EQ(row.size(), 5u);
    if (row.size() != 5u) return Status::failure("width");
    EXPECT_EQ(std::get<double>(row[0]), r + 0.5);
    EXPECT_EQ(std::get<std::string>(row[1]), "t" + long_text(r));
    EXPECT_EQ(std::get<bool>(row[2]), r % 2 == 0);
    EXPECT_TRUE(is_null(row[3]));
    EXPECT_EQ(std::get<std::string>(row[4]), "line\r" + std::to_string(r));
    return ::testing::Test::HasFailure() ? Status::failure("row " + std::to_string(r)) : Status::ok();
  });
  ASSERT_TRUE(read) << read.message();
  EXPECT_EQ(next, kRows);
}

TEST_F(XlsxStreamWriterTest, ACellRefusedAfterManyLeavesTheEarlierFile) {
  const std::string destination = path("out.xlsx");
  std::ofstream(destination) << "earlier";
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
      auto created = XlsxStreamWriter::create(destination, /*fit_widths=*/false);
      ASSERT_TRUE(created) << created.message();
      XlsxStreamWriter& writer = created.value();
      ASSERT_TRUE(writer.add_worksheet("Sheet1"));
      for (int r = 0; r < 20000; ++r) ASSERT_TRUE(writer.write_text(r, 0, "row " + std::to_string(r), {}));
      const Status refused = writer.write_text(20000, c.column, c.text, {});
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.message(), c.failure);
    }  // dropped unsaved
    std::ifstream in(destination);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace qv::xlsx
