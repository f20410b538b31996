/*
 * Builds, recognises and clears the hidden part files written beside a target. A folder scan
 * passes each name of the right shape to remove_if_stale, which deletes it only when it is an old
 * regular file whose lock is free and whose name still points at the file it opened.
 */
#include "core/temporary_sibling.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <random>

namespace qv {
namespace {

constexpr std::string_view kSuffix = ".qv-part";
constexpr std::size_t kRandomLength = 10;
constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string random_part() {
  static std::atomic<unsigned> counter{0};
  // Each thread seeds its own generator, mixed with the process id; XOR with the shared counter
  // makes the value differ from call to call.
  thread_local std::mt19937_64 generator(std::random_device{}() ^ (static_cast<std::uint64_t>(getpid()) << 32));
  const std::uint64_t value = generator() ^ counter.fetch_add(1);
  std::string part;
  // Each character takes the value shifted six bits further, modulo the 36 digits.
  for (std::size_t i = 0; i < kRandomLength; ++i) part.push_back(kDigits[(value >> (i * 6)) % kDigits.size()]);
  return part;
}

// Removes `path` when it is an abandoned temporary file (see the header).
void remove_if_stale(const std::string& path) {
  // O_NOFOLLOW leaves a link of that name alone, and O_NONBLOCK keeps the open from waiting when a
  // pipe has that name.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened;
  const bool old_regular_file = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                                std::time(nullptr) - opened.st_mtime >= kStaleAfterSeconds;
  // The lock is free once the writer closed the file or ended.
  if (old_regular_file && flock(fd, LOCK_EX | LOCK_NB) == 0) {
    struct stat named;
    // Still the file that was looked at, not one put in its place since.
    if (lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      unlink(path.c_str());
    }
  }
  close(fd);
}

}  // namespace

std::string temporary_sibling_path(const std::string& folder, std::string base) {
  if (base.size() > 200) base.resize(200);
  // Example: folder "out/" and base "a.csv" give "out/.a.csv." followed by ten random digits and
  // ".qv-part".
  return folder + "." + base + "." + random_part() + std::string(kSuffix);
}

bool is_temporary_sibling_name(std::string_view name) {
  // "." + base (at least one byte) + "." + random part + suffix
  if (name.size() < 1 + 1 + 1 + kRandomLength + kSuffix.size() || name.front() != '.') return false;
  if (name.substr(name.size() - kSuffix.size()) != kSuffix) return false;
  const std::string_view random = name.substr(name.size() - kSuffix.size() - kRandomLength, kRandomLength);
  // Uppercase letters are not among the digits, so a name holding them is not taken.
  if (random.find_first_not_of(kDigits) != std::string_view::npos) return false;
  return name[name.size() - kSuffix.size() - kRandomLength - 1] == '.';
}

bool lock_temporary_sibling(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

void remove_stale_temporary_siblings(const std::string& folder) {
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!is_temporary_sibling_name(name)) continue;
    // DT_UNKNOWN passes because some file systems leave the type unset; remove_if_stale checks the
    // type on the opened file anyway.
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    // Joined with no separator, so the folder must be empty or end in a slash.
    remove_if_stale(folder + std::string(name));
  }
  closedir(listing);
}

}  // namespace qv
