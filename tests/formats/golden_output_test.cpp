// Every text format written from one small two-sheet request, byte for byte
// against the committed files under golden/. Set QV_UPDATE_GOLDEN=1 to write
// them anew (then read the difference before committing it).
#include <gtest/gtest.h>

#include <cstdlib>

#include "export/export_preview_sheets.h"
#include "support/capture_sink.h"
#include "support/fixture_sheets.h"
#include "support/scratch_dir.h"

namespace qv {
namespace {

struct GoldenCase {
  std::string format;
  std::string golden;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.format << " -> " << c.golden; }

class GoldenOutput : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenOutput, MatchesCommittedFile) {
  const GoldenCase& c = GetParam();
  testing::ScratchDir dir;
  testing::CaptureSink sink;
  const std::string out = dir.file("out");
  Status status = export_preview_sheets(sink, testing::fixture_sheets(), out, c.format, ExportOptions{}, {},
                                        std::nullopt);
  ASSERT_TRUE(status) << status.message();
  const std::string golden_path = std::string(QV_GOLDEN_DIR) + "/" + c.golden;
  if (std::getenv("QV_UPDATE_GOLDEN") != nullptr) testing::write_file(golden_path, testing::read_file(out));
  EXPECT_EQ(testing::read_file(out), testing::read_file(golden_path)) << c.golden;
  // The fixture's rows: 5 of the first sheet (the blank row left out), 3 of the second.
  ASSERT_FALSE(sink.payloads().empty());
  EXPECT_EQ(sink.payloads().back(), R"({"current":8,"total":8,"percentage":100.0})");
}

INSTANTIATE_TEST_SUITE_P(TextFormats, GoldenOutput,
                         ::testing::Values(GoldenCase{"csv", "fixture.csv"}, GoldenCase{"tsv", "fixture.tsv"},
                                           GoldenCase{"txt", "fixture.txt"}, GoldenCase{"json", "fixture.json"},
                                           GoldenCase{"xml", "fixture.xml"}, GoldenCase{"html", "fixture.html"},
                                           GoldenCase{"md", "fixture.md"}, GoldenCase{"markdown", "fixture.md"},
                                           GoldenCase{"rtf", "fixture.rtf"}, GoldenCase{"sql", "fixture.sql"},
                                           GoldenCase{"vcard", "fixture.vcf"}, GoldenCase{"vcf", "fixture.vcf"},
                                           GoldenCase{"yaml", "fixture.yaml"}),
                         [](const auto& info) { return info.param.format; });

}  // namespace
}  // namespace qv
