// A crafted workbook whose 200 sheets all point at one part of 200 MB of
// blanks (made at test time by tests/fixtures/reading/make_amplified_workbook.py):
// neither the loader nor the export's reading inflates 40 GB. The loader stops
// at the workbook's inflate budget with its text; the full read stops sooner,
// since the first sheet's run of blanks is more than the worksheet scanner
// takes as one token, and a sheet that cannot be read fails the read by name.
#include <cstdlib>
#include <gtest/gtest.h>

#include "loading/stream_workbook.h"
#include "reading/read_source_rows.h"

namespace qv {
namespace {

constexpr const char* kBudgetText =
    "Invalid workbook: its parts inflate to more than 1073741824 bytes in all, far more than a workbook of this size "
    "holds";

struct Events : EventSink {
  std::vector<std::pair<std::string, std::string>> events;
  void emit(std::string_view name, std::string payload) override { events.emplace_back(std::string(name), payload); }
};

TEST(AmplifiedWorkbook, StopsAtTheInflateBudgetWithItsText) {
  const char* path = std::getenv("QV_AMPLIFIED_WORKBOOK");
  if (path == nullptr) GTEST_SKIP() << "QV_AMPLIFIED_WORKBOOK is not set (CTest makes the workbook)";

  Events sink;
  const Status streamed = stream_workbook(sink, path).status();
  EXPECT_EQ(streamed.message(), std::string("Failed to open workbook: ") + kBudgetText);
  ASSERT_FALSE(sink.events.empty());
  EXPECT_EQ(sink.events.back().first, "excel-error");
  EXPECT_NE(sink.events.back().second.find(kBudgetText), std::string::npos) << sink.events.back().second;

  std::size_t rows = 0;
  const Status read = read_source_rows(path, [&](std::string_view, const std::vector<CellValue>&) {
    ++rows;
    return Status::ok();
  });
  EXPECT_EQ(read.message(),
            "Sheet \"S1\" cannot be read: its data in the file is damaged or cut short (Xml error: token too long in "
            "xl/worksheets/blank.xml (line 1, column 1))");
  EXPECT_EQ(rows, 0u);
}

}  // namespace
}  // namespace qv
