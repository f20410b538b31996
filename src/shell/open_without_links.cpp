/*
 * Walks the canonical path down from "/", opening each folder with O_PATH and O_NOFOLLOW relative
 * to the descriptor of the one before. It then creates or truncates the file relative to the last
 * folder and checks the file's type before handing back a blocking descriptor. Each intermediate
 * descriptor is closed as soon as the next one is open.
 */
#include "shell/open_without_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/os_error.h"
#include "core/special_files.h"

namespace qv {

namespace {

Result<int> os_failure(int error_number) { return Result<int>::failure(io_error_to_text(error_number)); }

}  // namespace

Result<int> open_for_writing_without_links(const std::filesystem::path& canonical) {
  // A relative path, or one ending in a separator (it has no filename), fails with EINVAL.
  if (!canonical.is_absolute() || !canonical.has_filename()) return os_failure(EINVAL);
  std::vector<std::string> folders;
  // The root is dropped, so "/home/u/x.txt" gives the folders "home" and "u".
  for (const auto& part : canonical.parent_path().relative_path()) {
    if (!part.empty()) folders.push_back(part.string());
  }
  int folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return os_failure(errno);
  for (const std::string& name : folders) {
    // A link here is no folder to O_NOFOLLOW | O_DIRECTORY: ENOTDIR.
    const int next = openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // errno is saved before close(), which may overwrite it.
    const int error = errno;
    close(folder);
    if (next < 0) return os_failure(error);
    folder = next;
  }
  const std::string name = canonical.filename().string();
  // Not blocking while it opens: a pipe is looked at once it is open.
  const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  const int open_error = errno;
  struct stat info;
  // When the open failed, the entry is still looked at without following links, so a special file
  // in the way reports the refusal text rather than the bare open error.
  const bool looked = fd >= 0 ? fstat(fd, &info) == 0 : fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  close(folder);
  if (looked) {
    if (auto refusal = special_file_refusal(canonical.string(), info.st_mode)) {
      if (fd >= 0) close(fd);
      return Result<int>::failure(*refusal);
    }
  }
  // Reached with a valid fd only when no refusal applied; the fcntl below then clears O_NONBLOCK
  // for the writes.
  if (fd < 0) return os_failure(open_error);
  (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return Result<int>(fd);
}

}  // namespace qv
