// The file-system scope (canonical paths, "..", links, the save-dialog grant) and
// the link opener's address scope.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "shell/path_scope.h"
#include "shell/url_scope.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class PathScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv-scope-XXXXXX";
    root_ = fs::path(mkdtemp(pattern));
    home_ = root_ / "home";
    outside_ = root_ / "outside";
    fs::create_directories(home_ / "Desktop");
    fs::create_directories(outside_);
    fs::create_symlink(outside_, home_ / "link-out");
  }
  void TearDown() override { fs::remove_all(root_); }

  PathScope scope(std::vector<std::string> entries) {
    return PathScope(entries, [this](std::string_view variable) -> std::optional<fs::path> {
      if (variable == "$HOME") return home_;
      if (variable == "$DESKTOP") return home_ / "Desktop";
      if (variable == "$ROOTISH") return fs::path("/");
      return std::nullopt;  // unknown or unavailable folder
    });
  }

  fs::path root_, home_, outside_;
};

TEST_F(PathScopeTest, MatchesCanonicalPathsOnly) {
  const PathScope s = scope({"$HOME", "$HOME/**"});
  struct Case {
    fs::path path;
    bool allowed;
  } cases[] = {
      {home_, true},
      {home_ / "", true},
      {home_ / "log.txt", true},
      {home_ / "Desktop" / "new" / "deep.txt", true},  // need not exist yet
      {home_ / "Desktop" / ".." / "log.txt", true},
      {home_ / ".." / "outside" / "x.txt", false},  // ".." leaves the folder
      {home_ / "Desktop" / ".." / ".." / "outside", false},
      {home_ / "link-out" / "x.txt", false},  // a link inside that points outside
      {outside_ / "x.txt", false},
      {root_, false},
      {fs::path(home_.string() + "-other") / "x.txt", false},  // shares a prefix of the text only
      {"relative/log.txt", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(s.allows(c.path), c.allowed) << c.path;
}

TEST_F(PathScopeTest, FolderItselfVersusBelow) {
  const PathScope s = scope({"$DESKTOP"});
  EXPECT_TRUE(s.allows(home_ / "Desktop"));
  EXPECT_FALSE(s.allows(home_ / "Desktop" / "a.txt"));
}

TEST_F(PathScopeTest, UnknownFolderAndRootNeverWiden) {
  const PathScope s = scope({"$PICTURE/**", "$ROOTISH/**", "$PICTURE"});
  EXPECT_FALSE(s.allows("/etc/passwd"));
  EXPECT_FALSE(s.allows(outside_ / "x.txt"));
  EXPECT_FALSE(s.allows("/"));
}

TEST_F(PathScopeTest, SaveDialogGrantAddsOneFile) {
  PathScope s = scope({"$HOME/**"});
  const fs::path picked = outside_ / "session.log";
  EXPECT_FALSE(s.allows(picked));
  s.grant_file(picked);
  EXPECT_TRUE(s.allows(picked));
  EXPECT_TRUE(s.allows(outside_ / "." / "session.log"));
  EXPECT_FALSE(s.allows(outside_ / "other.log"));
  EXPECT_FALSE(s.allows(outside_));
}

TEST(UrlScope, OnlyTheFourSchemes) {
  const UrlScope scope({"mailto:*", "tel:*", "http://*", "https://*"});
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.com/guide", true}, {"http://example.com", true},  {"HTTPS://example.com", true},
      {"mailto:a@b.c", true},              {"tel:+123", true},            {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},      {"ftp://example.com", false}, {" https://example.com", false},
      {"https:/example.com", false},       {"", false},                   {"qv://localhost/index.html", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.allows(c.url), c.allowed) << c.url;
}

TEST(UrlScope, Wildcards) {
  EXPECT_TRUE(wildcard_match("a*c", "abbbc"));
  EXPECT_TRUE(wildcard_match("*", ""));
  EXPECT_FALSE(wildcard_match("a*c", "abd"));
  EXPECT_TRUE(wildcard_match("*b*", "abc"));
}

}  // namespace
}  // namespace qv
