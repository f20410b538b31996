// Saving the page's bytes: folder creation, replacing files whole, and what a
// failed write leaves behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/save_pdf_file_command.h"
#include "core/atomic_file.h"
#include "core/temporary_sibling.h"
#include "child_process.h"
#include "temp_folder.h"

namespace qv {
namespace {

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// Copies each character of the text into one byte, keeping NULs and bytes above 0x7f.
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Success maps to "", so ASSERT_EQ(failure_of(...), "") prints the system's message when a save
// fails.
std::string failure_of(const Status& status) { return status ? "" : status.message(); }

// Sorted so comparisons do not depend on directory order; any temporary file left behind shows up
// in the list.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveFileBytes, CreatesTheMissingFolderChain) {
  TempFolder folder;
  const std::string path = folder / "a/b/c/out.pdf";
  // The length of 11 is given explicitly so that the embedded NUL and the 0xff byte are written
  // rather than ending the string.
  ASSERT_EQ(failure_of(save_file_bytes(path, bytes(std::string("%PDF-1.4\n\0\xff", 11)))), "");
  EXPECT_EQ(read_text(path), std::string("%PDF-1.4\n\0\xff", 11));
  EXPECT_EQ(names_in(folder / "a/b/c"), std::vector<std::string>{"out.pdf"});  // no temporary file left

  // umask can only be read by setting it, so it is set to 0 and then restored at once.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // With the common mask 022 this expects 0644, the same mode as a plain open with 0666.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "a new file gets the usual permissions";
}

TEST(SaveFileBytes, ReplacesTheWholeContent) {
  TempFolder folder;
  const std::string path = folder / "out.pdf";
  ASSERT_EQ(failure_of(save_file_bytes(path, bytes("first, longer content"))), "");
  // The shorter second write must not leave the tail of the longer first one.
  ASSERT_EQ(failure_of(save_file_bytes(path, bytes("second"))), "");
  EXPECT_EQ(read_text(path), "second");
  // Saving no bytes still leaves a file of length zero in place rather than deleting it.
  ASSERT_EQ(failure_of(save_file_bytes(path, {})), "");
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"out.pdf"});
}

TEST(SaveFileBytes, ReportsTheSystemsErrorAndWritesNothing) {
  TempFolder folder;
  write_text(folder / "plain-file", "keep");
  std::filesystem::create_directory(folder / "a-folder");
  // Each message is the system's error text followed by "(os error N)". A path through a plain
  // file, a path naming a folder, a trailing slash on a folder that does not exist, and an empty
  // path must all fail. The checks that follow show that none of them created anything.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {folder / "plain-file/out.pdf", "Not a directory (os error 20)"},
      {folder / "plain-file/deeper/out.pdf", "Not a directory (os error 20)"},
      {folder / "a-folder", "Is a directory (os error 21)"},
      {folder / "a-folder/", "Is a directory (os error 21)"},
      {folder / "new-folder/", "No such file or directory (os error 2)"},
      {"", "No such file or directory (os error 2)"},
  };
  for (const auto& [path, failure] : cases) {
    EXPECT_EQ(failure_of(save_file_bytes(path, bytes("data"))), failure) << path;
  }
  EXPECT_EQ(read_text(folder / "plain-file"), "keep");
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"a-folder", "plain-file"}));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "a-folder"));
}

TEST(SaveFileBytes, AFailedWriteLeavesTheEarlierFileUnchanged) {
  TempFolder folder;
  const std::string path = folder / "out.pdf";
  write_text(path, "earlier content");
  // In a child limited to files of 8 bytes the write stops part way.
  const auto failure = testing::text_from_child([&] {
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the child.
    signal(SIGXFSZ, SIG_IGN);
    // The limit is 8 bytes, shorter than the replacement, so the write into the temporary file
    // stops part way.
    const rlimit limit{8, 8};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("no file size limit");
    return failure_of(save_file_bytes(path, bytes("a much longer replacement content")));
  });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, "File too large (os error 27)");
  // The earlier content survives because the partial bytes went to a temporary file, and the list
  // of names shows that file was removed.
  EXPECT_EQ(read_text(path), "earlier content");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"out.pdf"});
}

// With the folder at 0555 its owner cannot create a temporary file there. The existing writable
// file is then written in place, but a new file still fails with EACCES.
TEST(SaveFileBytes, WritesInPlaceWhenTheFolderTakesNoNewFile) {
  TempFolder folder;
  const std::string closed = folder / "closed";
  write_text(closed + "/out.pdf", "earlier content");
  // The folder and the file belong to the ordinary user, who closes the folder to new files.
  ASSERT_EQ(chown(closed.c_str(), testing::unprivileged_uid(), testing::unprivileged_gid()), 0);
  ASSERT_EQ(chown((closed + "/out.pdf").c_str(), testing::unprivileged_uid(), testing::unprivileged_gid()), 0);
  ASSERT_EQ(chmod(closed.c_str(), 0555), 0);
  const auto failures = testing::text_from_unprivileged_child([&] {
    return failure_of(save_file_bytes(closed + "/out.pdf", bytes("new"))) + "|" +
           failure_of(save_file_bytes(closed + "/new.pdf", bytes("new")));
  });
  // Permissions are restored before any assertion can end the test early, so that TempFolder can
  // still remove the folder.
  chmod(closed.c_str(), 0755);
  ASSERT_TRUE(failures.has_value()) << "the child could not give up root";
  EXPECT_EQ(*failures, "|Permission denied (os error 13)") << "a new file still needs a temporary file";
  EXPECT_EQ(read_text(closed + "/out.pdf"), "new");
  EXPECT_EQ(names_in(closed), std::vector<std::string>{"out.pdf"});
}

// Replacing the file with a rename would leave other-name.pdf with the old inode. The unchanged
// inode and the new content under both names show that it was written in place.
TEST(SaveFileBytes, AFileWithOtherNamesIsWrittenInPlace) {
  TempFolder folder;
  write_text(folder / "out.pdf", "earlier content");
  ASSERT_EQ(link((folder / "out.pdf").c_str(), (folder / "other-name.pdf").c_str()), 0);
  struct stat before;
  ASSERT_EQ(stat((folder / "out.pdf").c_str(), &before), 0);
  ASSERT_EQ(failure_of(save_file_bytes(folder / "out.pdf", bytes("new"))), "");
  EXPECT_EQ(read_text(folder / "out.pdf"), "new");
  EXPECT_EQ(read_text(folder / "other-name.pdf"), "new");
  struct stat after;
  ASSERT_EQ(stat((folder / "out.pdf").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"other-name.pdf", "out.pdf"}));
}

TEST(SaveFileBytes, AReplacedFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the file another owner needs root";
  TempFolder folder;
  const std::string path = folder / "out.pdf";
  struct stat info;
  // Root sets any owner and group.
  write_text(path, "earlier content");
  // Arbitrary ids, which only root can set, test that a replacement keeps the owner and group
  // instead of taking the writer's own.
  ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
  ASSERT_EQ(failure_of(save_file_bytes(path, bytes("new"))), "");
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(read_text(path), "new");
  EXPECT_EQ(info.st_uid, 1234u);
  EXPECT_EQ(info.st_gid, 5678u);

  // An ordinary user keeps a group of its own that is not its main group.
  const gid_t other_group = 100;
  // The folder goes to the unprivileged user so that its child can create the temporary file
  // there.
  ASSERT_EQ(chown(folder.path().c_str(), testing::unprivileged_uid(), testing::unprivileged_gid()), 0);
  ASSERT_EQ(chown(path.c_str(), testing::unprivileged_uid(), other_group), 0);
  const auto failure = testing::text_from_unprivileged_child(
      [&] { return failure_of(save_file_bytes(path, bytes("newer"))); }, {other_group});
  ASSERT_TRUE(failure.has_value()) << "the child could not give up root";
  EXPECT_EQ(*failure, "");
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(read_text(path), "newer");
  EXPECT_EQ(info.st_uid, testing::unprivileged_uid());
  EXPECT_EQ(info.st_gid, other_group);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"out.pdf"});
}

// Writing through a symlink replaces the file it points to, leaves the link itself a link, and
// carries over mode 0640 instead of the umask default.
TEST(AtomicFile, ReplacesTheFileALinkPointsToAndKeepsItsMode) {
  TempFolder folder;
  write_text(folder / "real.pdf", "old");
  chmod((folder / "real.pdf").c_str(), 0640);
  std::filesystem::create_symlink(folder / "real.pdf", folder / "link.pdf");
  ASSERT_EQ(failure_of(write_file_atomically(folder / "link.pdf", "new")), "");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.pdf"));
  EXPECT_EQ(read_text(folder / "real.pdf"), "new");
  struct stat info;
  ASSERT_EQ(stat((folder / "real.pdf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A named pipe or socket at the target is refused before anything is opened
// for writing, with or without a reader at the pipe, and stays as it was; a
// link to a pipe is no way around it. A device is still written in place.
TEST(AtomicFile, RefusesAPipeOrSocketAtOnceAndWritesADeviceInPlace) {
  TempFolder folder;
  const std::string pipe_path = folder / "pipe";
  ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
  std::filesystem::create_symlink(pipe_path, folder / "link-to-pipe");
  const std::string socket_path = folder / "socket";
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must fit in sun_path along with its terminating NUL, which the zeroed address
  // supplies.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  // bind creates the socket's entry in the folder, which is the target the write must refuse.
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const std::string pipe_refusal = "Cannot write to " + pipe_path + ": it is a named pipe, not a regular file";
  EXPECT_EQ(failure_of(write_file_atomically(pipe_path, "x")), pipe_refusal);
  // The in-place mode refuses the pipe too, not only the default replacing mode.
  EXPECT_EQ(failure_of(write_file_atomically(pipe_path, "x", ReplaceMode::InPlaceWhenNeeded)), pipe_refusal);
  EXPECT_EQ(failure_of(write_file_atomically(folder / "link-to-pipe", "x")),
            "Cannot write to " + std::string(folder / "link-to-pipe") + ": it is a named pipe, not a regular file");
  EXPECT_EQ(failure_of(write_file_atomically(socket_path, "x")),
            "Cannot write to " + socket_path + ": it is a socket, not a regular file");
  // Opening the read end with O_NONBLOCK does not wait for a writer. With a reader present an open
  // for writing would succeed, so the refusal must come from checking the type first.
  const int reader = open(pipe_path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(failure_of(write_file_atomically(pipe_path, "x")), pipe_refusal);
  char buffer[4];
  // A read of 0 means end of file with no writer, so no byte reached the pipe.
  EXPECT_EQ(read(reader, buffer, sizeof buffer), 0) << "nothing reached the pipe";
  close(reader);
  close(listening);

  struct stat info;
  // lstat looks at the entry itself, which must still be the FIFO rather than a replaced regular
  // file.
  ASSERT_EQ(lstat(pipe_path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"link-to-pipe", "pipe", "socket"}));
  // A character device is not refused: writing into it in place succeeds.
  EXPECT_EQ(failure_of(write_file_atomically("/dev/null", "into the device")), "");
}

// A long file is flushed to the disk on a thread of its own as it grows
// (and moved along with the file): short and long, moved or not, a
// committed file holds every byte and an abandoned one leaves nothing.
TEST(AtomicFile, AnAbandonedWriteLeavesNothingAndACommittedOneEveryByte) {
  // pieces counts 1 MiB writes; when moved is set, half of them go through the moved-to object.
  struct Case {
    std::size_t pieces;
    bool moved;
  };
  const std::string piece(std::size_t{1} << 20, 'q');
  // Zero pieces gives a short file; 40 pieces, 40 MiB, gives a long one, moved or not.
  for (const Case& c : {Case{0, false}, Case{40, false}, Case{40, true}}) {
    for (const bool commit : {false, true}) {
      SCOPED_TRACE(std::to_string(c.pieces) + " MiB" + (c.moved ? ", moved" : "") + (commit ? ", committed" : ""));
      TempFolder folder;
      write_text(folder / "out.bin", "kept");
      {
        // Leaving this scope destroys the AtomicFile. Without a commit that must remove its
        // temporary file and keep the earlier content.
        auto file = AtomicFile::create(folder / "out.bin");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file.value().write("partial"));
        for (std::size_t i = 0; i < c.pieces / 2; ++i) ASSERT_TRUE(file.value().write(piece));
        std::optional<AtomicFile> moved;
        // take() moves the AtomicFile out of the result, so the rest of the writes and the commit
        // go through the moved object.
        if (c.moved) moved.emplace(file.take());
        AtomicFile& writing = c.moved ? *moved : file.value();
        for (std::size_t i = c.pieces / 2; i < c.pieces; ++i) ASSERT_TRUE(writing.write(piece));
        // The temporary file exists before the commit, whichever object holds it.
        EXPECT_TRUE(std::filesystem::exists(writing.temp_path()));
        if (commit) ASSERT_EQ(failure_of(writing.commit()), "");
      }
      EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"out.bin"});
      if (!commit) {
        EXPECT_EQ(read_text(folder / "out.bin"), "kept");
        continue;
      }
      const std::string written = read_text(folder / "out.bin");
      // 7 is the length of "partial"; for 40 pieces the file is 7 + 40 × 1048576 bytes.
      ASSERT_EQ(written.size(), 7 + c.pieces * piece.size());
      EXPECT_EQ(written.substr(0, 7), "partial");
      EXPECT_EQ(written.find_first_not_of('q', 7), std::string::npos);
    }
  }
}

// write_at(6, "0042") covers the four zeros after "count=" (6 characters). The next append still
// goes to the end, after "rows", not to offset 10.
TEST(AtomicFile, APositionedWriteOverwritesInPlaceAndTheAppendsGoOnAtTheEnd) {
  TempFolder folder;
  auto file = AtomicFile::create(folder / "out.bin");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file.value().write("count=0000;"));
  ASSERT_TRUE(file.value().write("rows"));
  ASSERT_EQ(failure_of(file.value().write_at(6, "0042")), "");
  ASSERT_TRUE(file.value().write(";end"));
  ASSERT_TRUE(file.value().commit());
  EXPECT_EQ(read_text(folder / "out.bin"), "count=0042;rows;end");
}

void make_old(const std::string& path) {
  // The access and modification times are put twice the staleness age in the past.
  // AT_SYMLINK_NOFOLLOW changes the entry itself and would not follow a link.
  const timespec old[2] = {{time(nullptr) - 2 * kStaleAfterSeconds, 0}, {time(nullptr) - 2 * kStaleAfterSeconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A write killed part way leaves its temporary file; a later write into the
// same folder removes it once it is stale. What is still being written, what
// is fresh, and what only looks alike stay.
TEST(AtomicFile, ALaterWriteRemovesTheTemporaryFileAKilledWriteLeft) {
  TempFolder folder;
  (void)testing::text_from_child([&]() -> std::string {
    auto file = AtomicFile::create(folder / "killed.csv");
    if (!file || !file.value().write("partial")) return "";
    raise(SIGKILL);
    return "";
  });
  std::vector<std::string> left = names_in(folder.path());
  ASSERT_EQ(left.size(), 1u);
  const std::string leftover = left[0];
  EXPECT_TRUE(is_temporary_sibling_name(leftover)) << leftover;
  // The leftover's name starts with a dot and the target's name, then a further dot.
  EXPECT_EQ(leftover.rfind(".killed.csv.", 0), 0u) << leftover;

  // The write still under way holds its file locked, old as it may look.
  auto writing = AtomicFile::create(folder / "writing.csv");
  ASSERT_TRUE(writing);
  ASSERT_TRUE(writing.value().write("rows"));
  const std::string in_progress = writing.value().temp_path();
  // A temporary name that is not aged, standing for a writer that may still be running.
  const std::string fresh = temporary_sibling_path(folder.path() + "/", "fresh.csv");
  write_text(fresh, "from a writer that may still be there");
  // Names that are close to the temporary pattern are made old as well, and must survive because
  // they are not that writer's own kind of file.
  const std::vector<std::string> look_alike = {".other.csv.tmp", "a.abcdefghij.qv-part", ".a.ABCDEFGHIJ.qv-part",
                                               ".a.abcdefghi.qv-part"};
  for (const std::string& name : look_alike) write_text(folder / name, "kept");
  // A folder with a temporary sibling name is aged too and must not be removed.
  const std::string folder_alike = temporary_sibling_path(folder.path() + "/", "sub");
  std::filesystem::create_directory(folder_alike);
  for (const std::string& path : {folder / leftover, in_progress, folder_alike}) make_old(path);
  for (const std::string& name : look_alike) make_old(folder / name);

  // The cleanup happens during this unrelated write into the same folder.
  ASSERT_EQ(failure_of(write_file_atomically(folder / "next.csv", "next")), "");
  EXPECT_FALSE(std::filesystem::exists(folder / leftover));
  for (const std::string& path : {in_progress, fresh, folder_alike}) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  for (const std::string& name : look_alike) EXPECT_EQ(read_text(folder / name), "kept") << name;
  // The write that was under way is unharmed by the cleanup and still commits its content.
  ASSERT_EQ(failure_of(writing.value().commit()), "");
  EXPECT_EQ(read_text(folder / "writing.csv"), "rows");
}

// A file with other names, or in a folder closed to new files, keeps its
// place: a write that fails part way leaves it as it was, one that succeeds
// gives every name the new content.
TEST(AtomicFile, AFileKeptInPlaceChangesOnlyWhenTheWriteSucceeded) {
  TempFolder folder;
  write_text(folder / "out.pdf", "earlier content");
  // The hard link makes the in-place path necessary for a replacement in InPlaceWhenNeeded mode.
  ASSERT_EQ(link((folder / "out.pdf").c_str(), (folder / "other-name.pdf").c_str()), 0);
  const auto failure = testing::text_from_child([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8, 8};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("no file size limit");
    return failure_of(
        write_file_atomically(folder / "out.pdf", "a much longer replacement content", ReplaceMode::InPlaceWhenNeeded));
  });
  ASSERT_TRUE(failure.has_value());
  // The same 8-byte limit stops this write, and neither name may show any of its bytes.
  EXPECT_EQ(*failure, "File too large (os error 27)");
  EXPECT_EQ(read_text(folder / "out.pdf"), "earlier content");
  EXPECT_EQ(read_text(folder / "other-name.pdf"), "earlier content");

  auto file = AtomicFile::create(folder / "out.pdf", ReplaceMode::InPlaceWhenNeeded);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file.value().write("count=0000;"));
  ASSERT_EQ(failure_of(file.value().write_at(6, "0042")), "");
  ASSERT_TRUE(file.value().write("end"));
  // Even when writing in place, no change is visible under either name until commit.
  EXPECT_EQ(read_text(folder / "other-name.pdf"), "earlier content") << "nothing changes before the commit";
  ASSERT_EQ(failure_of(file.value().commit()), "");
  EXPECT_EQ(read_text(folder / "out.pdf"), "count=0042;end");
  EXPECT_EQ(read_text(folder / "other-name.pdf"), "count=0042;end");
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"other-name.pdf", "out.pdf"}));
}

}  // namespace
}  // namespace qv
