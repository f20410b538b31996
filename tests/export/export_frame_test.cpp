// The export's frame: identifiers, the destination folder, failures, the
// options through a real export, progress events and the output file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "export/export_preview_sheets.h"
#include "support/capture_sink.h"
#include "support/scratch_dir.h"

namespace qv {
namespace {

using testing::CaptureSink;
using testing::read_file;
using testing::ScratchDir;
using Rows = std::vector<std::vector<std::string>>;

// Builds a sheet from just a name and rows; every other field of MultiSheetData keeps its default,
// so rowsHeldBack is whatever the type starts with and is_active is set only where a test does so
// itself.
MultiSheetData sheet_of(std::string name, Rows rows) {
  MultiSheetData sheet;
  sheet.name = std::move(name);
  sheet.rows = std::move(rows);
  return sheet;
}

// A header row and one data row, so a per-row export counts two rows and its final event reads
// current 2 of total 2.
std::vector<MultiSheetData> one_sheet() { return {sheet_of("S", {{"h1", "h2"}, {"a", "b"}})}; }

// Passes std::nullopt as the source path, so no held-back rows are read from a source and every
// export here writes only what the given sheets hold.
Status export_to(CaptureSink& sink, std::vector<MultiSheetData> sheets, const std::string& path,
                 const std::string& format, ExportOptions options = {}, std::vector<std::uint64_t> columns = {}) {
  return export_preview_sheets(sink, std::move(sheets), path, format, options, std::move(columns), std::nullopt);
}

// Returns the sorted file names in a folder, so tests can compare its contents regardless of
// directory iteration order and show that no temporary or partial file was left.
std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The identifier is lower-cased with the full Unicode mapping and then matched as a whole string.
// An identifier that matches no writer still succeeds and writes a one-line note naming the
// lower-cased text; " csv" keeps its leading space and so misses the csv writer.
TEST(ExportIdentifier, LowerCasedWithTheFullMappingAndComparedWhole) {
  struct Case {
    std::string format;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"CSV", "h1,h2\na,b\n"},
      {"Csv", "h1,h2\na,b\n"},
      {"MarkDown", "## S\n\n| h1 | h2 |\n| --- | --- |\n| a | b |\n"},
      {"TSV", "h1\th2\na\tb\n"},
      {" csv", "Data exported in  csv format.\n"},
      {"YAML", "Data exported in yaml format.\n"},
      // Full mapping: U+0130 lower-cases to "i" and a combining dot above.
      {"XLSİ", "Data exported in xlsi\u0307 format.\n"},
      {"ＣＳＶ", "Data exported in ｃｓｖ format.\n"},
      {"ΣΟΦΊΑ", "Data exported in σοφία format.\n"},
  };
  // Each case gets its own folder and sink, so the last payload is that case's closing event.
  for (const auto& c : cases) {
    ScratchDir dir;
    CaptureSink sink;
    ASSERT_TRUE(export_to(sink, one_sheet(), dir.file("out"), c.format)) << c.format;
    EXPECT_EQ(read_file(dir.file("out")), c.expected) << c.format;
    EXPECT_EQ(sink.payloads().back(), R"({"current":2,"total":2,"percentage":100.0})") << c.format;
  }
}

// "XLS" lower-cases to "xls" and reaches the same workbook writer as "xlsx"; the output is checked
// only for the zip local-file signature that every xlsx archive starts with.
TEST(ExportIdentifier, XlsInAnyCaseGoesToTheWorkbookWriter) {
  for (const char* format : {"XLS", "xlsx"}) {
    ScratchDir dir;
    CaptureSink sink;
    Status status = export_to(sink, one_sheet(), dir.file("out.xls"), format);
    ASSERT_TRUE(status) << format << ": " << status.message();
    EXPECT_EQ(read_file(dir.file("out.xls")).substr(0, 4), std::string("PK\x03\x04", 4)) << format;
  }
}

// The destination folder is created before the empty sheet list is rejected, so "new/deeper"
// exists afterwards while the file does not and no event is sent.
TEST(ExportFrame, NoSheetsAnswersAfterCreatingTheFolder) {
  ScratchDir dir;
  CaptureSink sink;
  const std::string path = dir.file("new/deeper/out.csv");
  Status status = export_to(sink, {}, path, "csv");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.message(), "No sheets to export");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("new/deeper")));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(sink.events.empty());
}

// A regular file named "plain" blocks creating "plain/sub"; the operating system's text for error
// 20 is passed through in the message, and nothing is emitted.
TEST(ExportFrame, FolderThatCannotBeCreated) {
  ScratchDir dir;
  testing::write_file(dir.file("plain"), "x");
  CaptureSink sink;
  Status status = export_to(sink, one_sheet(), dir.file("plain/sub/out.csv"), "csv");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.message(), "Failed to create directory: Not a directory (os error 20)");
  EXPECT_TRUE(sink.events.empty());
}

// A bare name resolves against the working directory, so the test moves into the scratch folder
// and restores the previous directory before any assertion can return early.
TEST(ExportFrame, DestinationWithoutFolderPartIsUsedAsItIs) {
  ScratchDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  CaptureSink sink;
  Status status = export_to(sink, one_sheet(), "bare.csv", "csv");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(status) << status.message();
  EXPECT_EQ(read_file(dir.file("bare.csv")), "h1,h2\na,b\n");
}

// Every identifier of the page's format list reaches a writer of its own; the
// binary formats are told apart by their first bytes.
TEST(ExportFrame, BinaryFormatsReachTheirWriters) {
  // Each format is paired with the leading bytes of its file type; Feather and arrow share the
  // "ARROW1" prefix, and mixed case such as "PDF" is lower-cased before matching.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"PDF", "%PDF-"}, {"ods", "PK"}, {"parquet", "PAR1"}, {"Feather", "ARROW1"}, {"arrow", "ARROW1"},
  };
  for (const auto& [format, magic] : cases) {
    ScratchDir dir;
    CaptureSink sink;
    Status status = export_to(sink, one_sheet(), dir.file("out"), format);
    ASSERT_TRUE(status) << format << ": " << status.message();
    EXPECT_EQ(read_file(dir.file("out")).substr(0, magic.size()), magic) << format;
  }
}

// The second sheet is marked active, yet both sheets are written in order; in CSV each sheet's
// rows are followed by a line holding only "".
TEST(ExportFrame, EverySheetIsWrittenWhateverIsActive) {
  ScratchDir dir;
  CaptureSink sink;
  auto sheets = std::vector<MultiSheetData>{sheet_of("A", {{"a", "b"}}), sheet_of("B", {{"c", "d"}})};
  sheets[1].is_active = true;
  ASSERT_TRUE(export_to(sink, sheets, dir.file("out.csv"), "csv"));
  EXPECT_EQ(read_file(dir.file("out.csv")), "a,b\n\"\"\nc,d\n\"\"\n");
}

// The row {"", " ", ""} counts as empty, since a cell holding only a space does not keep it. The
// "Bob" row has just two cells, so column 2 is missing there and is dropped rather than written
// empty, as is the out-of-range column 9.
TEST(ExportOptionsThroughCsv, TableOfCases) {
  const Rows rows = {{"Name", "Age", "City"}, {"Ann", "30", "Oslo"}, {"", " ", ""},
                     {"Ann", "30", "Oslo"},   {"Bob", "41"},        {"Name", "Age", "City"}};
  struct Case {
    const char* what;
    bool include_header, skip_empty, skip_duplicates;
    std::vector<std::uint64_t> columns;
    std::string expected;
  };
  // Last case: with only column 2 and no header, the cells are Oslo, empty, Oslo, missing and
  // City; the empty selections and the repeated Oslo are skipped, which leaves "Oslo" and "City".
  const std::vector<Case> cases = {
      {"defaults", true, true, false, {}, "Name,Age,City\nAnn,30,Oslo\nAnn,30,Oslo\nBob,41\nName,Age,City\n"},
      {"header off", false, true, false, {}, "Ann,30,Oslo\nAnn,30,Oslo\nBob,41\nName,Age,City\n"},
      {"empty rows kept", true, false, false, {},
       "Name,Age,City\nAnn,30,Oslo\n, ,\nAnn,30,Oslo\nBob,41\nName,Age,City\n"},
      {"duplicates skipped, row equal to the header kept", true, true, true, {},
       "Name,Age,City\nAnn,30,Oslo\nBob,41\nName,Age,City\n"},
      {"columns reordered, repeated, out of range", true, true, false, {2, 0, 0, 9},
       "City,Name,Name\nOslo,Ann,Ann\nOslo,Ann,Ann\nBob,Bob\nCity,Name,Name\n"},
      {"only an out-of-range column, empty rows kept", true, false, false, {9},
       "\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n"},
      {"selected cells decide emptiness and duplicates", false, true, true, {2}, "Oslo\nCity\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    CaptureSink sink;
    ExportOptions options;
    options.includeHeader = c.include_header;
    options.skipEmptyRows = c.skip_empty;
    options.skipDuplicates = c.skip_duplicates;
    ASSERT_TRUE(export_to(sink, {sheet_of("S", rows)}, dir.file("out.csv"), "csv", options, c.columns));
    EXPECT_EQ(read_file(dir.file("out.csv")), c.expected) << c.what;
  }
}

// One header row "n" plus data_rows numbered rows, so the total is data_rows + 1.
Rows numbered_rows(int data_rows) {
  Rows rows = {{"n"}};
  for (int i = 1; i <= data_rows; ++i) rows.push_back({std::to_string(i)});
  return rows;
}

// The (current, total) pairs of the events, each checked for its percentage.
std::vector<std::pair<std::uint32_t, std::uint32_t>> progress_pairs(const CaptureSink& sink) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (const auto& payload : sink.payloads()) {
    const auto event = nlohmann::json::parse(payload);
    const auto current = event.at("current").get<std::uint32_t>();
    const auto total = event.at("total").get<std::uint32_t>();
    // The percentage is current / total * 100 and is 100 when the total is 0; it is compared as an
    // exact double, e.g. 3 of 4 gives 75.0.
    const double expected = total == 0 ? 100.0 : static_cast<double>(current) / total * 100.0;
    EXPECT_EQ(event.at("percentage").get<double>(), expected) << payload;
    pairs.emplace_back(current, total);
  }
  return pairs;
}

// Per-row formats send an event every step rows and then one closing total/total event, so the
// last multiple appears twice. With a total of 250 the events are 2, 4, … 250, then 250 again;
// with a total of 0 only the closing 0/0 event is sent.
TEST(ExportProgressEvents, PerRowFormatsFollowTheStepRule) {
  struct Case {
    int data_rows;  // plus the header row
    std::vector<std::uint32_t> expected_currents;
  };
  auto multiples = [](std::uint32_t step, std::uint32_t total) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t k = step; k <= total; k += step) out.push_back(k);
    return out;
  };
  const std::vector<Case> cases = {
      {-1, {}},                       // no rows at all: total 0
      {0, {1}},                       // the header alone: total 1
      {149, multiples(1, 150)},       // total 150: step 1
      {249, multiples(2, 250)},       // total 250: step 2
      {999, multiples(10, 1000)},     // total 1,000: step 10
  };
  for (const char* format : {"csv", "md", "rtf"}) {
    for (const auto& c : cases) {
      ScratchDir dir;
      CaptureSink sink;
      // A data_rows of -1 means no rows at all, not even the header, giving a total of 0.
      Rows rows = c.data_rows < 0 ? Rows{} : numbered_rows(c.data_rows);
      const auto total = static_cast<std::uint32_t>(rows.size());
      ASSERT_TRUE(export_to(sink, {sheet_of("S", rows)}, dir.file("out"), format));
      std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
      for (auto current : c.expected_currents) expected.emplace_back(current, total);
      expected.emplace_back(total, total);
      EXPECT_EQ(progress_pairs(sink), expected) << format << " total " << total;
      EXPECT_EQ(sink.payloads().back(), "{\"current\":" + std::to_string(total) + ",\"total\":" +
                                            std::to_string(total) + ",\"percentage\":100.0}");
      // Every event these formats emit is named export-progress.
      for (const auto& [event, payload] : sink.events) EXPECT_EQ(event, "export-progress");
    }
  }
}

// The totals are 3 rows for A, 0 for B and 1 for C, so 4 in all. JSON reports after each sheet (3,
// still 3 after the empty B, then 4) and adds a closing event; the other formats send only the
// closing one.
TEST(ExportProgressEvents, PerSheetAndEndOnlyFormats) {
  const auto sheets = std::vector<MultiSheetData>{sheet_of("A", numbered_rows(2)), sheet_of("B", {}),
                                                  sheet_of("C", numbered_rows(0))};
  struct Case {
    const char* format;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"json",
       {R"({"current":3,"total":4,"percentage":75.0})", R"({"current":3,"total":4,"percentage":75.0})",
        R"({"current":4,"total":4,"percentage":100.0})", R"({"current":4,"total":4,"percentage":100.0})"}},
      {"xml", {R"({"current":4,"total":4,"percentage":100.0})"}},
      {"html", {R"({"current":4,"total":4,"percentage":100.0})"}},
      {"sql", {R"({"current":4,"total":4,"percentage":100.0})"}},
      {"vcard", {R"({"current":4,"total":4,"percentage":100.0})"}},
      {"yaml", {R"({"current":4,"total":4,"percentage":100.0})"}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    CaptureSink sink;
    ASSERT_TRUE(export_to(sink, sheets, dir.file("out"), c.format));
    EXPECT_EQ(sink.payloads(), c.expected) << c.format;
  }
}

// A single empty sheet is written as a bare "[]" and gets one per-sheet event plus the closing
// one, both 0 of 0 at 100%. Two sheets become an object keyed by sheet name, with the backslash
// and quote in the name escaped.
TEST(ExportJson, EmptySelections) {
  ScratchDir dir;
  CaptureSink sink;
  ASSERT_TRUE(export_to(sink, {sheet_of("S", {})}, dir.file("one.json"), "json"));
  EXPECT_EQ(read_file(dir.file("one.json")), "[]");
  EXPECT_EQ(sink.payloads(), (std::vector<std::string>{R"({"current":0,"total":0,"percentage":100.0})",
                                                        R"({"current":0,"total":0,"percentage":100.0})"}));

  // The same sink is reused here, but only the file is checked for the second export.
  ASSERT_TRUE(export_to(sink, {sheet_of("a\\\"b", {{"x"}}), sheet_of("E", {})}, dir.file("two.json"), "json"));
  EXPECT_EQ(read_file(dir.file("two.json")), "{\n  \"a\\\\\\\"b\": [[\"x\"]],\n  \"E\": []\n}");
}

// The options built with braces set fields by position, so reordering ExportOptions' members would
// change what these cases test.
TEST(ExportMarkup, EmptySelectionsAndHeaderOff) {
  ExportOptions no_header;
  no_header.includeHeader = false;
  struct Case {
    const char* format;
    std::vector<MultiSheetData> sheets;
    ExportOptions options;
    std::string expected;
  };
  // For md with the header off, the empty sheet A still gets its heading and blank lines, while
  // sheet B loses "h" and keeps only the row "| x |" with no separator row; in SQL, the empty
  // sheet B adds only blank lines.
  const std::vector<Case> cases = {
      {"xml", {sheet_of("E", {})}, {}, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <sheet name=\"E\">\n  </sheet>\n</root>"},
      {"xml", {sheet_of("E", {{"h"}, {}})}, ExportOptions{false, false, false, true, false, true},
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <sheet name=\"E\">\n    <row>\n      <cell>h</cell>\n    </row>\n"
       "    <row>\n    </row>\n  </sheet>\n</root>"},
      {"md", {sheet_of("A", {}), sheet_of("B", {{"h"}, {"x"}})}, no_header, "## A\n\n\n\n## B\n\n| x |\n"},
      {"sql", {sheet_of("A", {{"x"}}), sheet_of("B", {})}, {}, "INSERT INTO A VALUES ('x');\n\n\n"},
      {"vcard", {sheet_of("A", {{"h"}, {"x"}})}, ExportOptions{false, false, false, true, false, true},
       "BEGIN:VCARD\nVERSION:3.0\nFN:h\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:x\nEND:VCARD\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    CaptureSink sink;
    ASSERT_TRUE(export_to(sink, c.sheets, dir.file("out"), c.format, c.options));
    EXPECT_EQ(read_file(dir.file("out")), c.expected) << c.format;
  }

  ScratchDir dir;
  CaptureSink sink;
  // With the header off, the first row "a" is left out entirely rather than demoted to a data row,
  // and no <th> cell is written.
  ASSERT_TRUE(export_to(sink, {sheet_of("S", {{"a"}, {"b"}, {"c"}})}, dir.file("out.html"), "html", no_header));
  const std::string html = read_file(dir.file("out.html"));
  EXPECT_EQ(html.find("<th"), std::string::npos);
  EXPECT_EQ(html.find(">a<"), std::string::npos);
  EXPECT_NE(html.find("<table>\n  <tr>\n    <td>b</td>\n  </tr>\n  <tr>\n    <td>c</td>\n  </tr>\n</table>\n"),
            std::string::npos);
}

// The destination is an existing folder; the error (21) is reported and the folder still holds
// only "taken", so no temporary file is left behind.
TEST(ExportOutputFile, DestinationThatIsAFolderFailsWithoutLeftovers) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("taken"));
  CaptureSink sink;
  Status status = export_to(sink, one_sheet(), dir.file("taken"), "csv");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.message(), "Is a directory (os error 21)");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"taken"});
  // Refused before any row is written: no events, no end-of-run event.
  EXPECT_TRUE(sink.payloads().empty());
}

// The child lowers the file size limit to 50,000 bytes, well under the roughly 200,000 bytes of
// output. Ignoring SIGXFSZ makes the oversized write fail with error 27 instead of killing the
// process. The child reports through its exit code, because its gtest assertions would not reach
// the parent, and it uses _exit to skip the exit handlers it inherited.
TEST(ExportOutputFile, FailedWriteKeepsTheEarlierFileAndLeavesNoPartialFile) {
  ScratchDir dir;
  const std::string path = dir.file("out.csv");
  testing::write_file(path, "earlier export\n");
  Rows rows = {{"n"}};
  for (int i = 0; i < 20000; ++i) rows.push_back({"row " + std::to_string(i)});

  // In a child process the file size limit makes the writes fail part way.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{50000, 50000};
    setrlimit(RLIMIT_FSIZE, &limit);
    CaptureSink sink;
    Status status = export_to(sink, {sheet_of("S", rows)}, path, "csv");
    const bool as_expected = !status && status.message() == "File too large (os error 27)";
    _exit(as_expected ? 0 : 1);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
  // The earlier file survives unchanged and no other entry appears, so output is written aside and
  // the destination is replaced only on success.
  EXPECT_EQ(read_file(path), "earlier export\n");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.csv"});
}

// A shorter export replacing a 100,000-byte file leaves no trailing old bytes, so the file is
// replaced whole rather than overwritten in place.
TEST(ExportOutputFile, ReplacesAnExistingFileWhole) {
  ScratchDir dir;
  const std::string path = dir.file("out.csv");
  testing::write_file(path, std::string(100000, 'x'));
  CaptureSink sink;
  ASSERT_TRUE(export_to(sink, one_sheet(), path, "csv"));
  EXPECT_EQ(read_file(path), "h1,h2\na,b\n");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.csv"});
}

}  // namespace
}  // namespace qv
