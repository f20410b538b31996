// The bytes of the batch's markup and document formats (XML, HTML, Markdown,
// RTF, vCard) from two CSV sources, and what a refused XLSX cell leaves.
#include <gtest/gtest.h>

#include "batch_support.h"

namespace qv {
namespace {

using testing::batch_options;
using testing::run_batch;
using testing::ScratchDir;
using testing::write_file;

class BatchDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir.file("a.csv"), "Name,City\nAnn,\"a & b <c>|d\"\n");
    write_file(dir.file("b.csv"), "Name,City\n\"Zü\nrich\",\"a\\b{c}\"\n");
  }
  // Runs both sources into the file "out" with the given format and returns its bytes; a failed
  // status is only recorded with the format name and message, so the remaining format checks still
  // run.
  std::string run(const std::string& format, bool include_header = true) {
    auto outcome = run_batch({dir.file("a.csv"), dir.file("b.csv")}, dir.file("out"), format,
                             batch_options(include_header));
    EXPECT_TRUE(outcome.status) << format << ": " << outcome.status.message();
    return outcome.output;
  }
  ScratchDir dir;
};

// The XML case has the header kept, so only a.csv's first row becomes a header; b.csv's
// "Name,City" row does not show up again.
TEST_F(BatchDocuments, EachFormatByteForByte) {
  EXPECT_EQ(run("xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n"
            "  <row>\n    <cell>Name</cell>\n    <cell>City</cell>\n  </row>\n"
            "  <row>\n    <cell>Ann</cell>\n    <cell>a &amp; b &lt;c&gt;|d</cell>\n  </row>\n"
            "  <row>\n    <cell>Zü\nrich</cell>\n    <cell>a\\b{c}</cell>\n  </row>\n"
            "</root>\n");
  // With include_header false, each source's first row is dropped, so only Ann's row and the
  // Zürich row remain.
  EXPECT_EQ(run("html", false),
            "<meta charset=\"utf-8\">\n<table>\n"
            "  <tr>\n    <td>Ann</td>\n    <td>a &amp; b &lt;c&gt;|d</td>\n  </tr>\n"
            "  <tr>\n    <td>Zü\nrich</td>\n    <td>a\\b{c}</td>\n  </tr>\n"
            "</table>\n");
  // Markdown escapes & and <, leaves > as it is, puts a backslash before the pipe and doubles the
  // backslash, and turns the newline inside a cell into <br> so the table row stays on one line.
  const std::string markdown = "| Name | City |\n| --- | --- |\n| Ann | a &amp; b &lt;c>\\|d |\n| Zü<br>rich | a\\\\b{c} |\n";
  EXPECT_EQ(run("md"), markdown);
  EXPECT_EQ(run("Markdown"), markdown);
  // Each RTF row repeats this definition of two cells with single-line borders on all four sides,
  // whose right edges are at 4500 and 9000.
  const std::string cell_definitions =
      "\\clbrdrt\\brdrs\\brdrw10 \\clbrdrb\\brdrs\\brdrw10 \\clbrdrl\\brdrs\\brdrw10 \\clbrdrr\\brdrs\\brdrw10 "
      "\\cellx4500 "
      "\\clbrdrt\\brdrs\\brdrw10 \\clbrdrb\\brdrs\\brdrw10 \\clbrdrl\\brdrs\\brdrw10 \\clbrdrr\\brdrs\\brdrw10 "
      "\\cellx9000 \n";
  EXPECT_EQ(run("rtf", false),
            "{\\rtf1\\ansi\\deff0\n"
            "\\trowd\n" + cell_definitions +
            "\\pard\\intbl Ann \\cell\n\\pard\\intbl a & b <c>|d \\cell\n\\row\n"
            "\\trowd\n" + cell_definitions +
            "\\pard\\intbl Z\\u252?\\line rich \\cell\n\\pard\\intbl a\\\\b\\{c\\} \\cell\n\\row\n"
            "}\n");
  // Each data row becomes one card: the first column goes to FN and the second to NOTE behind
  // "Col1: "; the newline in FN is written as \n and the backslash in NOTE is doubled.
  const std::string cards =
      "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nNOTE:Col1: a & b <c>|d\nEND:VCARD\n"
      "BEGIN:VCARD\nVERSION:3.0\nFN:Zü\\nrich\nNOTE:Col1: a\\\\b{c}\nEND:VCARD\n";
  EXPECT_EQ(run("vcf", false), cards);
  EXPECT_EQ(run("VCARD", false), cards);
}

// A source with no bytes gives the frame of each format, and nothing at all for Markdown and
// vCard.
TEST_F(BatchDocuments, NoAcceptedRowGivesTheFrameOnly) {
  write_file(dir.file("empty.csv"), "");
  const struct {
    const char* format;
    const char* expected;
  } cases[] = {
      {"xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n</root>\n"},
      {"html", "<meta charset=\"utf-8\">\n<table>\n</table>\n"},
      {"md", ""},
      {"rtf", "{\\rtf1\\ansi\\deff0\n}\n"},
      {"vcf", ""},
  };
  for (const auto& c : cases) {
    auto outcome = run_batch({dir.file("empty.csv")}, dir.file("out"), c.format, batch_options());
    ASSERT_TRUE(outcome.status) << c.format;
    EXPECT_EQ(outcome.output, c.expected) << c.format;
  }
}

// Although a.csv reads fine, the missing second source fails the whole run, and neither
// spreadsheet format leaves a partial output file behind.
TEST_F(BatchDocuments, SecondSourceThatCannotBeReadLeavesNoXlsxOrOdsFile) {
  for (const char* format : {"xlsx", "ods"}) {
    auto outcome = run_batch({dir.file("a.csv"), dir.file("missing.csv")}, dir.file("out"), format, batch_options());
    EXPECT_FALSE(outcome.status) << format;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << format;
  }
}

}  // namespace
}  // namespace qv
