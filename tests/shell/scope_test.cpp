// The file-system scope (canonical paths, "..", links, the save-dialog grant) and
// the link opener's address scope.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/open_without_links.h"
#include "shell/path_scope.h"
#include "shell/url_scope.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder under /tmp holding home (with Desktop), a sibling outside, a link
// home/link-out to outside, and a link home/dangling to outside/target.txt, which is never
// created.
class PathScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv-scope-XXXXXX";
    // mkdtemp fills in the X's of the writable pattern in place and returns that same buffer.
    root_ = fs::path(mkdtemp(pattern));
    home_ = root_ / "home";
    outside_ = root_ / "outside";
    fs::create_directories(home_ / "Desktop");
    fs::create_directories(outside_);
    fs::create_symlink(outside_, home_ / "link-out");
    fs::create_symlink(outside_ / "target.txt", home_ / "dangling");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The resolver gives folders only for $HOME, $DESKTOP and $ROOTISH (which is "/"); any other
  // variable yields nothing, which the scope must treat as no folder at all.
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

// A path is judged by where it leads once ".." and links are resolved, and missing parts below
// home are allowed; a dangling link counts by the file it names, so a write through it would land
// outside.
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
      {home_ / "nonexist" / ".." / "link-out" / "weak.txt", false},  // ".." past a missing folder, then the link
      {home_ / "nonexist" / ".." / "Desktop" / "x.txt", true},
      {home_ / "dangling", false},  // a write would create the file outside that it names
      {home_ / "nonexist" / ".." / "dangling", false},
      {home_ / "dangling" / "x.txt", false},
      {home_ / "missing" / "deeper" / "x.txt", true},
      {outside_ / "x.txt", false},
      {root_, false},
      {fs::path(home_.string() + "-other") / "x.txt", false},  // shares a prefix of the text only
      {"relative/log.txt", false},
      {"", false},
  };
  // The streamed path names a failing case.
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

// grant_file admits exactly one file beyond the entries; the grant is compared canonically, so a
// "." in the path still matches, while a sibling and the folder stay refused.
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

// The write opens what the check looked at: a folder swapped for a link to
// outside after the check fails the open, as does a link at the file itself;
// a named pipe is refused without waiting for a reader.
TEST_F(PathScopeTest, TheWriteFollowsNoLinkSwappedInAfterTheCheck) {
  const PathScope s = scope({"$HOME", "$HOME/**"});
  fs::create_directories(home_ / "swap");
  // canonical_form and allows_canonical split the check from the open, so the tree can be changed
  // between them.
  const fs::path canonical = PathScope::canonical_form(home_ / "swap" / "f.txt");
  ASSERT_TRUE(s.allows_canonical(canonical));
  // The checked folder becomes a link to outside; the open must not follow it.
  fs::remove(home_ / "swap");
  fs::create_symlink(outside_, home_ / "swap");
  EXPECT_FALSE(open_for_writing_without_links(canonical));

  const fs::path file = PathScope::canonical_form(home_ / "f.txt");
  ASSERT_TRUE(s.allows_canonical(file));
  // A link now sits at the checked file name; the open refuses it, and outside stays empty, so
  // neither link created a file there.
  fs::create_symlink(outside_ / "f.txt", home_ / "f.txt");
  EXPECT_FALSE(open_for_writing_without_links(file));
  EXPECT_TRUE(fs::is_empty(outside_));

  // A named pipe is refused by its type; opening one for writing could otherwise wait for a
  // reader.
  ASSERT_EQ(mkfifo((home_ / "pipe").c_str(), 0600), 0);
  Result<int> pipe = open_for_writing_without_links(home_ / "pipe");
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.message(), "Cannot write to " + (home_ / "pipe").string() + ": it is a named pipe, not a regular file");

  // A new plain file opens and its descriptor writes; the caller closes it.
  Result<int> plain = open_for_writing_without_links(home_ / "Desktop" / "plain.txt");
  ASSERT_TRUE(plain) << plain.message();
  ASSERT_EQ(write(plain.value(), "ok", 2), 2);
  close(plain.value());
  EXPECT_EQ(fs::file_size(home_ / "Desktop" / "plain.txt"), 2u);
}

// Only these four schemes pass; the scheme matches in any letter case, but a leading space, a
// single slash after "https:", and any other scheme, the program's own qv pages included, are
// refused.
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
  // A "*" matches any run of characters, the empty run included, and the pattern must cover the
  // whole text.
  EXPECT_TRUE(wildcard_match("a*c", "abbbc"));
  EXPECT_TRUE(wildcard_match("*", ""));
  EXPECT_FALSE(wildcard_match("a*c", "abd"));
  EXPECT_TRUE(wildcard_match("*b*", "abc"));
}

}  // namespace
}  // namespace qv
