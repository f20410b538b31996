// The folder scan over real trees: extensions, links, unreadable folders and
// the text of the listed paths.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/folder_scan.h"
#include "child_process.h"
#include "temp_folder.h"

namespace qv {
namespace {

using testing::TempFolder;
using testing::write_text;

std::vector<std::string> sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(SpreadsheetExtension, FollowsTheLastPointOfTheName) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"a.csv", true},        {"Report.XLSX", true}, {"c.Xls", true},      {"archive.tar.csv", true},
      {".csv", false},        {"data.csv.", false},  {"b.tsv", false},     {"notes.txt", false},
      {"book.xlsm", false},   {"csv", false},        {"..csv", true},      {"a.csv.bak", false},
  };
  for (const auto& [name, wanted] : cases) EXPECT_EQ(has_spreadsheet_extension(name), wanted) << name;
}

// root/  a.csv b.tsv c.Xls .csv data.csv. archive.tar.csv notes.txt
//        sub/d.xlsx  sub/deeper/e.CSV  linked-folder -> other/  link.csv -> other/f.csv
//        dangling.csv -> nowhere  locked/g.csv (mode 0700)  "\xff.csv"  bad-\xfe/h.csv
// other/ f.csv
class FolderTree : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.csv", "b.tsv", "c.Xls", ".csv", "data.csv.", "archive.tar.csv", "notes.txt",
                             "sub/d.xlsx", "sub/deeper/e.CSV", "locked/g.csv", "\xff.csv", "bad-\xfe/h.csv"}) {
      write_text(root() + "/" + name, "x");
    }
    write_text(other() + "/f.csv", "x");
    std::filesystem::create_directory_symlink(other(), root() + "/linked-folder");
    std::filesystem::create_symlink(other() + "/f.csv", root() + "/link.csv");
    std::filesystem::create_symlink(root() + "/nowhere.csv", root() + "/dangling.csv");
    // Readable by everyone but the locked folder, so a child without root's
    // rights can walk the rest.
    chmod(folder_.path().c_str(), 0755);
    for (const char* name : {"root", "root/sub", "root/sub/deeper", "root/bad-\xfe", "other"}) {
      chmod((folder_ / name).c_str(), 0755);
    }
    chmod((root() + "/locked").c_str(), 0700);
  }

  std::string root() const { return folder_ / "root"; }
  std::string other() const { return folder_ / "other"; }

  std::vector<std::string> expected_without_locked() const {
    return sorted({root() + "/a.csv", root() + "/c.Xls", root() + "/archive.tar.csv", root() + "/sub/d.xlsx",
                   root() + "/sub/deeper/e.CSV", root() + "/link.csv"});
  }

  TempFolder folder_;
};

TEST_F(FolderTree, ListsWantedFilesBelowAFolder) {
  std::vector<std::string> expected = expected_without_locked();
  expected.push_back(root() + "/locked/g.csv");
  EXPECT_EQ(sorted(scan_for_spreadsheets(root())), sorted(expected));
}

TEST_F(FolderTree, KeepsTheGivenTextInFrontOfEveryPath) {
  // A trailing separator is not doubled; an odd but valid spelling stays as sent.
  for (const std::string& given : {root() + "/", root() + "//sub/./"}) {
    for (const std::string& found : scan_for_spreadsheets(given)) {
      EXPECT_EQ(found.rfind(given, 0), 0u) << found;
      EXPECT_EQ(found.find("//", given.size() - 1), std::string::npos) << found;
    }
  }
  EXPECT_EQ(sorted(scan_for_spreadsheets(root() + "//sub/./")),
            sorted({root() + "//sub/./d.xlsx", root() + "//sub/./deeper/e.CSV"}));
}

TEST_F(FolderTree, FollowsALinkGivenAsThePathButNoLinkBelowIt) {
  const std::string link = folder_ / "root-link";
  std::filesystem::create_directory_symlink(root(), link);
  const auto found = scan_for_spreadsheets(link);
  EXPECT_EQ(found.size(), expected_without_locked().size() + 1);
  EXPECT_NE(std::find(found.begin(), found.end(), link + "/sub/d.xlsx"), found.end());
  for (const std::string& path : found) EXPECT_EQ(path.find("linked-folder"), std::string::npos) << path;
}

TEST_F(FolderTree, ListsEachFolderBeforeGoingOnWithItsSiblings) {
  // Depth first: the files of sub/ (and sub/deeper/) come out together.
  const auto found = scan_for_spreadsheets(root());
  std::vector<std::size_t> inside_sub;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i].find("/sub/") != std::string::npos) inside_sub.push_back(i);
  }
  ASSERT_EQ(inside_sub.size(), 2u);
  EXPECT_EQ(inside_sub[1], inside_sub[0] + 1);
}

TEST_F(FolderTree, SkipsAFolderItCannotReadAndGoesOn) {
  if (geteuid() != 0) {
    // Not root: the locked folder is unreadable for this process already.
    chmod((root() + "/locked").c_str(), 0);
    EXPECT_EQ(sorted(scan_for_spreadsheets(root())), expected_without_locked());
    chmod((root() + "/locked").c_str(), 0700);
    return;
  }
  // As root every folder can be read: walk in a child that gives up root.
  const auto listed = testing::text_from_child([&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) throw std::runtime_error("cannot give up root");
    std::string text;
    for (const std::string& path : scan_for_spreadsheets(root())) text += path + '\n';
    return text;
  });
  ASSERT_TRUE(listed.has_value()) << "the child could not give up root";
  std::vector<std::string> found;
  for (std::size_t start = 0, end; (end = listed->find('\n', start)) != std::string::npos; start = end + 1) {
    found.push_back(listed->substr(start, end - start));
  }
  EXPECT_EQ(sorted(found), expected_without_locked());
}

TEST_F(FolderTree, AnswersAFileGivenDirectlyByItsKind) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {root() + "/c.Xls", {root() + "/c.Xls"}},
      {root() + "/link.csv", {root() + "/link.csv"}},
      {root() + "/notes.txt", {}},
      {root() + "/.csv", {}},
      {root() + "/missing.csv", {}},
      {root() + "/dangling.csv", {}},
      {"", {}},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(scan_for_spreadsheets(given), expected) << given;
}

}  // namespace
}  // namespace qv
