// The batch export's frame and row pipeline, through run_batch_export with
// real source files: progress, the header rule, column choice, empty and
// repeated rows, the empty-column pass, identifiers, and what happens to the
// destination when a run succeeds or fails.
#include <algorithm>
#include <filesystem>
#include <tuple>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../app/child_process.h"
#include "batch/batch_empty_columns.h"
#include "batch_support.h"

namespace qv {
namespace {

using testing::batch_options;
using testing::read_file;
using testing::run_batch;
using testing::ScratchDir;
using testing::write_file;
using testing::write_workbook;

// One unnamed column of the values 1 to count, one per line; a count of 0 gives an empty text.
std::string numbered_rows(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
  return text;
}

TEST(BatchExport, ProgressEveryTenthOrFiveHundredthRowAndAtTheTotal) {
  // Builds the exact JSON text of one progress event, with its keys in the order current, total,
  // percentage; the percentage is passed as text because its printed form is part of what is
  // compared.
  auto event = [](std::uint32_t current, std::uint32_t total, const char* percentage) {
    return "{\"current\":" + std::to_string(current) + ",\"total\":" + std::to_string(total) +
           ",\"percentage\":" + percentage + "}";
  };
  ScratchDir dir;
  // Each case gives the total handed to the run, the rows in the file, the first and last event
  // and the number of events. Below a total of 1000 there is an event every 10th row: 250 rows
  // give 25 events, the first at 10/250 = 4.0%, and 999 rows give 99 at multiples of 10 plus one
  // at 999. From 1000 the step is 500: 1234 gives 500, 1000 and 1234. A total of 0 gives 0.0 and
  // no event at row 25, and a total of 5 over 12 rows gives 5 (the total) and 10 (200.0%).
  for (const auto& [total, rows, first, last, count] :
       std::vector<std::tuple<std::uint32_t, int, std::string, std::string, std::size_t>>{
           {0, 25, event(10, 0, "0.0"), event(20, 0, "0.0"), 2},
           {250, 250, event(10, 250, "4.0"), event(250, 250, "100.0"), 25},
           {999, 999, event(10, 999, "1.001001001001001"), event(999, 999, "100.0"), 100},
           {1000, 1000, event(500, 1000, "50.0"), event(1000, 1000, "100.0"), 2},
           {1234, 1234, event(500, 1234, "40.51863857374392"), event(1234, 1234, "100.0"), 3},
           {5, 12, event(5, 5, "100.0"), event(10, 5, "200.0"), 2},
       }) {
    write_file(dir.file("rows.csv"), numbered_rows(rows));
    // Rows dropped by the header rule and skipEmptyRows count as well.
    ExportOptions options = batch_options(false);
    options.skipEmptyRows = true;
    auto outcome = run_batch({dir.file("rows.csv")}, dir.file("out.csv"), "csv", options, {}, total);
    ASSERT_TRUE(outcome.status) << outcome.status.message();
    ASSERT_EQ(outcome.progress.size(), count) << total;
    EXPECT_EQ(outcome.progress.front(), first);
    EXPECT_EQ(outcome.progress.back(), last);
  }
  // With the header kept, the second event of 1234 rows is row 1000, at 1000/1234 = 81.037...%.
  write_file(dir.file("rows.csv"), numbered_rows(1234));
  auto outcome = run_batch({dir.file("rows.csv")}, dir.file("out.csv"), "csv", batch_options(), {}, 1234);
  EXPECT_EQ(outcome.progress[1], event(1000, 1234, "81.03727714748784"));
}

// Only the first source that yields a row can supply a header when include_header is true; the
// first row of each later CSV is dropped, as b.csv's "Name,City" shows.
TEST(BatchExport, OnlyTheFirstSourceWithRowsGivesTheHeader) {
  ScratchDir dir;
  write_file(dir.file("a.csv"), "Name,City\nAnn,Oslo\n");
  write_file(dir.file("b.csv"), "Name,City\nBob,Rome\n");
  write_file(dir.file("empty.csv"), "");
  write_file(dir.file("notes.dat"), "ignored\n");
  write_workbook(dir.file("empty.xlsx"), {{"Blank", {}}});
  // The second sheet's first row c,d comes through as data, because a sheet after the first is no
  // new source for the header rule.
  write_workbook(dir.file("two.xlsx"), {{"First", {{"H1", "H2"}, {"a", "b"}}}, {"Second", {{"c", "d"}, {"e", "f"}}}});
  struct Case {
    std::vector<std::string> sources;
    bool include_header;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {{"a.csv", "b.csv"}, true, "Name,City\nAnn,Oslo\nBob,Rome\n"},
           {{"a.csv", "b.csv"}, false, "Ann,Oslo\nBob,Rome\n"},
           // A workbook's later sheets have no header row of their own.
           {{"two.xlsx"}, true, "H1,H2\na,b\nc,d\ne,f\n"},
           {{"two.xlsx", "a.csv"}, false, "a,b\nc,d\ne,f\nAnn,Oslo\n"},
           // Leading sources that deliver no row leave the header to the first that does.
           {{"empty.csv", "notes.dat", "empty.xlsx", "a.csv", "b.csv"}, true, "Name,City\nAnn,Oslo\nBob,Rome\n"},
       }) {
    std::vector<std::string> paths;
    for (const auto& name : c.sources) paths.push_back(dir.file(name));
    auto outcome = run_batch(paths, dir.file("out.csv"), "csv", batch_options(c.include_header));
    ASSERT_TRUE(outcome.status) << outcome.status.message();
    EXPECT_EQ(outcome.output, c.expected) << c.sources.front();
  }
}

// Selected columns are read in the given order and may repeat; an index past the end of a row adds
// no field.
TEST(BatchExport, ColumnChoiceEmptyRowsAndDuplicates) {
  ScratchDir dir;
  // ",," is an empty row, but " ,," holds a space and is kept even when empty rows are skipped;
  // "x,q,z" and b.csv's "x,y,z" repeat an earlier row only within the chosen columns.
  write_file(dir.file("a.csv"), "h1,h2,h3\nx,y,z\n,,\n ,,\n1,2,3\nx,q,z\n");
  write_file(dir.file("b.csv"), "h1,h2,h3\nx,y,z\n1,2,4\n");
  // Workbook cells bring null, booleans, numbers and texts that look like numbers.
  write_workbook(dir.file("typed.xlsx"), {{"S", {{"h"}, {"#null", "#false"}, {"#n:0"}, {"1"}, {"#n:1"}, {"#null"}}}});
  struct Case {
    std::string name;
    std::vector<std::string> sources;
    std::vector<std::uint64_t> columns;
    bool skip_empty_rows, skip_duplicates;
    std::string expected;
  };
  // In the workbook cases rows are written two fields wide; with only column 9 chosen, each row is
  // empty and, when kept, is written as a quoted empty field. In the last case a.csv's "h1" is
  // dropped as a later source's header, its empty cell as an empty row, and its "1" and second "x"
  // as repeats.
  for (const Case& c : std::vector<Case>{
           {"repeats and indices past the row", {"a.csv"}, {2, 0, 2, 7}, false, false,
            "h3,h1,h3\nz,x,z\n,,\n, ,\n3,1,3\nz,x,z\n"},
           {"empty rows: only null and the empty text are empty", {"a.csv"}, {}, true, false,
            "h1,h2,h3\nx,y,z\n ,,\n1,2,3\nx,q,z\n"},
           {"no selected cell is an empty row", {"a.csv"}, {9}, true, false, ""},
           {"no selected cell without skipEmptyRows", {"a.csv"}, {9}, false, false, "\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n"},
           {"null, false and 0 in a workbook", {"typed.xlsx"}, {}, true, false, "h,\n,false\n0,\n1,\n1,\n"},
           {"duplicates of the selection across sources", {"a.csv", "b.csv"}, {0, 2}, false, true,
            "h1,h3\nx,z\n,\n ,\n1,3\n1,4\n"},
           // The text "1" and the number 1 differ; the number 1 of either source is the same.
           {"duplicate keys keep the types", {"typed.xlsx", "a.csv"}, {0}, true, true, "h\n0\n1\n1\nx\n \n"},
       }) {
    std::vector<std::string> paths;
    for (const auto& name : c.sources) paths.push_back(dir.file(name));
    ExportOptions options = batch_options();
    options.skipEmptyRows = c.skip_empty_rows;
    options.skipDuplicates = c.skip_duplicates;
    auto outcome = run_batch(paths, dir.file("out.csv"), "csv", options, c.columns);
    ASSERT_TRUE(outcome.status) << c.name << ": " << outcome.status.message();
    EXPECT_EQ(outcome.output, c.expected) << c.name;
  }
}

// scan_columns_with_content gives the source columns that hold a value: an empty list when every
// column holds something and no choice is given, and a single index past every row when none does.
// The unreadable second source changes none of these answers.
TEST(BatchExport, EmptyColumnPassKeepsTheColumnsThatHoldSomething) {
  constexpr std::uint64_t kPastEveryRow = std::numeric_limits<std::uint64_t>::max();
  ScratchDir dir;
  write_file(dir.file("wide.csv"), "a,,\nb,,\n,,\n");
  write_file(dir.file("headed.csv"), "n,gap,v\n1,,2\n3,,4\n");
  write_file(dir.file("narrow.csv"), "Ann,\nBob,\n");
  write_file(dir.file("blank.csv"), ",\n,\n");
  struct Case {
    std::string source;
    std::vector<std::uint64_t> columns;
    std::vector<std::uint64_t> expected;
  };
  for (const Case& c : std::vector<Case>{
           {"wide.csv", {2, 0}, {0}},
           {"headed.csv", {}, {}},  // the header row counts: every column holds something
           {"wide.csv", {}, {0}},
           // The flag of position i comes from the cell at columns[i]; 5 lies past the rows.
           {"narrow.csv", {5, 0}, {0}},
           {"narrow.csv", {0, 0, 1}, {0, 0}},
           {"blank.csv", {}, {kPastEveryRow}},
           {"blank.csv", {1, 0}, {kPastEveryRow}},
       }) {
    EXPECT_EQ(scan_columns_with_content({dir.file(c.source), dir.file("missing.csv")}, c.columns), c.expected)
        << c.source;
  }

  // With empty columns skipped and choice {5, 0}, only column 0 is left: 5 lies past every row and
  // column 1 is empty.
  ExportOptions options = batch_options();
  options.skipEmptyColumns = true;
  auto narrowed = run_batch({dir.file("narrow.csv")}, dir.file("out.csv"), "csv", options, {5, 0});
  ASSERT_TRUE(narrowed.status) << narrowed.status.message();
  EXPECT_EQ(narrowed.output, "Ann\nBob\n");
  // When every column is empty, each JSON row comes out as an empty array.
  auto all_empty = run_batch({dir.file("blank.csv")}, dir.file("out.csv"), "json", options);
  EXPECT_EQ(all_empty.output, "[\n[],\n[]\n]");
}

// Format names match after lower-casing, even for É; a name that matches none, even by a leading
// space, writes one note line holding the lower-cased name.
TEST(BatchExport, IdentifiersAreLowerCasedAndOthersWriteTheNote) {
  ScratchDir dir;
  write_file(dir.file("a.csv"), "h\nv\n");
  for (const auto& [format, expected] : std::vector<std::pair<std::string, std::string>>{
           {"CSV", "h\nv\n"},
           {"Csv", "h\nv\n"},
           {"TSV", "h\nv\n"},
           {"JSON", "[\n[\"h\"],\n[\"v\"]\n]"},
           {" csv", "Data exported in basic  csv format.\n"},
           {"", "Data exported in basic  format.\n"},
           {"ÉXCEL", "Data exported in basic éxcel format.\n"},
       }) {
    auto outcome = run_batch({dir.file("a.csv")}, dir.file("out"), format, batch_options());
    ASSERT_TRUE(outcome.status) << outcome.status.message();
    EXPECT_EQ(outcome.output, expected) << format;
  }
}

// With no sources the run fails before it creates any folder on the destination path.
TEST(BatchExport, NoSourcesTouchesNothing) {
  ScratchDir dir;
  const std::string destination = dir.file("new/folder/out.csv");
  auto outcome = run_batch({}, destination, "csv", batch_options());
  EXPECT_EQ(outcome.status.message(), "No source files provided");
  EXPECT_FALSE(std::filesystem::exists(dir.file("new")));
}

// Missing folders are created, and a failure to create one is reported with the system's text and
// error number; here "plain" is a file, so "plain/sub" cannot be made.
TEST(BatchExport, DestinationFoldersAreCreatedOrTheFailureNamed) {
  ScratchDir dir;
  write_file(dir.file("a.csv"), "h\nv\n");
  auto outcome = run_batch({dir.file("a.csv")}, dir.file("new/deeper/out.csv"), "csv", batch_options());
  ASSERT_TRUE(outcome.status) << outcome.status.message();
  EXPECT_EQ(read_file(dir.file("new/deeper/out.csv")), "h\nv\n");

  write_file(dir.file("plain"), "a file");
  auto blocked = run_batch({dir.file("a.csv")}, dir.file("plain/sub/out.csv"), "csv", batch_options());
  EXPECT_EQ(blocked.status.message(), "Failed to create directory: Not a directory (os error 20)");
}

// Sorted names of the scratch folder's entries, used to show that no temporary file was left
// behind.
std::vector<std::string> folder_entries(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BatchExport, DestinationChangesOnlyWhenTheWholeExportSucceeded) {
  ScratchDir dir;
  write_file(dir.file("a.csv"), "Name,City\nAnn,Oslo\n");
  write_file(dir.file("wide.csv"), "x,y,z\n1,2,3\n");

  // Failures keep the earlier file and leave no temporary file behind.
  write_file(dir.file("out.csv"), "earlier\n");
  auto unreadable = run_batch({dir.file("a.csv"), dir.file("missing.csv")}, dir.file("out.csv"), "csv",
                              batch_options());
  EXPECT_EQ(unreadable.status.message(), "No such file or directory (os error 2)");
  // Without the header rule, Ann's two fields are followed by wide.csv's three-field "x,y,z", so
  // the writer's field count check fails.
  auto widths = run_batch({dir.file("a.csv"), dir.file("wide.csv")}, dir.file("out.csv"), "csv", batch_options(false));
  EXPECT_EQ(widths.status.message(), "CSV error: found record with 3 fields, but the previous record has 2 fields");
  EXPECT_EQ(read_file(dir.file("out.csv")), "earlier\n");
  EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"a.csv", "out.csv", "wide.csv"}));
}

// A destination that is the same file as a source, by any name, is refused
// before anything is read or written: the source stays as it was.
TEST(BatchExport, ADestinationThatIsASourceIsRefusedAndTheSourceKept) {
  ScratchDir dir;
  namespace fs = std::filesystem;
  const std::string source = dir.file("a.csv");
  write_file(source, "Name,City\nAnn,Oslo\n");
  write_file(dir.file("b.csv"), "Name,City\nBob,Rome\n");
  fs::create_directory(dir.file("sub"));
  // A hard link and a symbolic link give the same file two further names.
  ASSERT_EQ(link(source.c_str(), dir.file("hard-link.csv").c_str()), 0);
  fs::create_symlink(source, dir.file("second-name.csv"));
  // Taken before the runs, so each case can show that no file was added or left behind.
  const std::vector<std::string> entries = folder_entries(dir);
  struct Case {
    const char* name;
    std::vector<std::string> sources;
    std::string destination;
    std::string named_source;
  };
  // named_source is the listed path that matched the destination: in the hard-link case the second
  // source, and in the link case the link's own name.
  for (const Case& c : std::vector<Case>{
           {"the source itself", {source}, source, source},
           {"a hard link of the source", {dir.file("b.csv"), source}, dir.file("hard-link.csv"), source},
           {"the source under a second name", {source}, dir.file("second-name.csv"), source},
           {"the source reached through a link", {dir.file("second-name.csv")}, source, dir.file("second-name.csv")},
           {"the source by a longer path", {source}, dir.file("sub/../a.csv"), source},
       }) {
    for (const char* format : {"json", "csv", "xlsx", "pdf"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + format);
      const auto outcome = run_batch(c.sources, c.destination, format, batch_options());
      EXPECT_EQ(outcome.status.message(),
                "Cannot export into " + c.destination + ": it is the same file as the source " + c.named_source);
      // No progress event means the refusal came before any row was read, whatever the format.
      EXPECT_TRUE(outcome.progress.empty());
      EXPECT_EQ(read_file(source), "Name,City\nAnn,Oslo\n");
      EXPECT_EQ(folder_entries(dir), entries);
    }
  }
}

// The batch run in a child as the ordinary user, with files limited to
// `file_size_limit` bytes (a disk that fills up); its failure text.
std::string batch_failure_in_child(const std::vector<std::string>& sources, const std::string& destination,
                                   const char* format, rlim_t file_size_limit = RLIM_INFINITY) {
  // SIGXFSZ is ignored so that a write past the limit fails with "File too large" and does not
  // kill the child. An empty text means success, and a child that cannot give up root yields a
  // text no test expects.
  const auto failure = testing::text_from_unprivileged_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{file_size_limit, file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("no file size limit");
    const auto outcome = run_batch(sources, destination, format, batch_options());
    return outcome.status ? std::string() : outcome.status.message();
  });
  return failure.value_or("the child could not give up root");
}

// Whatever the destination (a plain file, a file with another name, a file in
// a folder that takes no temporary file), an export that fails, here on a
// source that is a folder or on a full disk, leaves it as it was; one that
// succeeds gives every name of it the new content.
TEST(BatchExport, AFailedExportLeavesTheEarlierDestinationAsItWas) {
  ScratchDir dir;
  namespace fs = std::filesystem;
  // The unprivileged child must be able to enter the scratch folder to reach the sources and
  // output folders.
  fs::permissions(dir.path(), fs::perms(0755));
  const std::string rows = dir.file("rows.csv");
  // 20000 rows are far more than the 4096 bytes allowed in the full-disk case.
  write_file(rows, numbered_rows(20000));
  // A folder named like a CSV source, so that reading it fails only once its turn comes after
  // rows.csv.
  fs::create_directory(dir.file("folder.csv"));
  // ASSERT inside the lambda ends only the lambda, not the test.
  const auto unprivileged = [](const std::string& path) {
    ASSERT_EQ(chown(path.c_str(), testing::unprivileged_uid(), testing::unprivileged_gid()), 0);
  };
  struct Setup {
    const char* name;
    bool hard_linked;
    bool folder_closed;
  };
  struct Failure {
    const char* name;
    std::vector<std::string> sources;
    rlim_t file_size_limit;
    std::string text;
  };
  const std::vector<Failure> failures = {
      {"a source that is a folder", {rows, dir.file("folder.csv")}, RLIM_INFINITY, "Is a directory (os error 21)"},
      {"a full disk", {rows}, 4096, "File too large (os error 27)"},
  };
  for (const Setup& setup : {Setup{"a plain file", false, false}, Setup{"a file with another name", true, false},
                             Setup{"a file in a closed folder", false, true}}) {
    const std::string folder = dir.file(std::string("out-") + (setup.hard_linked ? "linked" : "") +
                                        (setup.folder_closed ? "closed" : ""));
    fs::create_directory(folder);
    unprivileged(folder);
    const std::string out = folder + "/out.json";
    const std::string other_name = folder + "/other-name.json";
    for (const char* format : {"json", "dbf", "xlsx"}) {
      for (const Failure& failure : failures) {
        SCOPED_TRACE(std::string(setup.name) + ", " + failure.name + ", " + format);
        write_file(out, "earlier\n");
        unprivileged(out);
        if (setup.hard_linked) ASSERT_EQ(link(out.c_str(), other_name.c_str()), 0);
        // The inode taken here shows afterwards that the same file is still in place and was not
        // replaced by another.
        struct stat before;
        ASSERT_EQ(stat(out.c_str(), &before), 0);
        // A folder with mode 0555 refuses new files to its unprivileged owner, so no temporary
        // file can be made beside the output.
        if (setup.folder_closed) ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        // The formats that spool their rows first may meet the full disk there.
        const std::string text = batch_failure_in_child(failure.sources, out, format, failure.file_size_limit);
        // Only the end of the message is compared, since the text may start with more than the
        // system's error text.
        EXPECT_TRUE(text.ends_with(failure.text)) << text;
        // Reopened so the test can rewrite the file and link a second name in the next round.
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(read_file(out), "earlier\n");
        if (setup.hard_linked) EXPECT_EQ(read_file(other_name), "earlier\n");
        struct stat after;
        ASSERT_EQ(stat(out.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected =
            setup.hard_linked ? std::vector<std::string>{"other-name.json", "out.json"}
                              : std::vector<std::string>{"out.json"};
        EXPECT_EQ(names, expected);
        // Removing the second name lets the next round link it again.
        fs::remove(other_name);
      }
    }
    // The same export succeeds without the failure.
    if (setup.hard_linked) ASSERT_EQ(link(out.c_str(), other_name.c_str()), 0);
    if (setup.folder_closed) ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_EQ(batch_failure_in_child({rows}, out, "csv"), "") << setup.name;
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(read_file(out), numbered_rows(20000)) << setup.name;
    if (setup.hard_linked) EXPECT_EQ(read_file(other_name), numbered_rows(20000)) << setup.name;
  }
}

// A folder that refuses new files (so no temporary file) holding a file that
// may be written: the export writes that file in place, whether it writes
// through its own stream, patches a header at the end (DBF) or has a library
// write the file by name (XLSX). The folder and its file belong to the
// ordinary user that runs the export, who closes the folder to new files.
TEST(BatchExport, AFolderThatRefusesATemporaryFileGetsTheFileWrittenInPlace) {
  ScratchDir dir;
  namespace fs = std::filesystem;
  write_file(dir.file("a.csv"), "Name,City\nAnn,Oslo\n");
  fs::permissions(dir.path(), fs::perms(0755));
  const std::string closed = dir.file("closed");
  fs::create_directory(closed);
  ASSERT_EQ(chown(closed.c_str(), testing::unprivileged_uid(), testing::unprivileged_gid()), 0);
  for (const char* format : {"tsv", "dbf", "xlsx"}) {
    SCOPED_TRACE(format);
    const std::string out = closed + "/out." + format;
    write_file(out, "earlier\n");
    ASSERT_EQ(chown(out.c_str(), testing::unprivileged_uid(), testing::unprivileged_gid()), 0);
    // The folder is closed only after the file is given to the ordinary user, so the child can
    // open the file for writing but make no new file beside it.
    ASSERT_EQ(chmod(closed.c_str(), 0555), 0);
    const auto failure = testing::text_from_unprivileged_child([&] {
      const auto outcome = run_batch({dir.file("a.csv")}, out, format, batch_options());
      return outcome.status ? std::string() : outcome.status.message();
    });
    chmod(closed.c_str(), 0755);
    // No value means the child never gave up root, so its result would prove nothing.
    ASSERT_TRUE(failure.has_value()) << "the child could not give up root";
    EXPECT_EQ(*failure, "");
    const std::string written = read_file(out);
    if (std::string(format) == "tsv") EXPECT_EQ(written, "Name\tCity\nAnn\tOslo\n");
    // A DBF file ends with the 0x1A end-of-file byte, and an XLSX package starts with the zip
    // signature "PK".
    if (std::string(format) == "dbf") EXPECT_EQ(written.substr(written.size() - 1), "\x1A");
    if (std::string(format) == "xlsx") EXPECT_EQ(written.substr(0, 2), "PK");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(closed)) names.push_back(entry.path().filename().string());
    // Only the written file exists, so nothing was left beside it.
    EXPECT_EQ(names, std::vector<std::string>{"out." + std::string(format)});
    fs::remove(out);
  }
}

TEST(BatchExport, AFullDeviceIsReportedAtTheLastFlush) {
  ScratchDir dir;
  write_file(dir.file("a.csv"), "h\nv\n");
  // Writes to /dev/full fail with ENOSPC; the output is small enough to be held until the final
  // flush, so the error appears there, for "other" as well, whose note is written the same way.
  for (const char* format : {"csv", "json", "sql", "other"}) {
    auto outcome = run_batch({dir.file("a.csv")}, "/dev/full", format, batch_options());
    EXPECT_EQ(outcome.status.message(), "No space left on device (os error 28)") << format;
  }
  auto fine = run_batch({dir.file("a.csv")}, "/dev/null", "csv", batch_options());
  EXPECT_TRUE(fine.status);
}

}  // namespace
}  // namespace qv
