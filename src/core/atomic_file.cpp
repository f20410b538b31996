#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <utility>

#include "core/os_error.h"

namespace qv {

namespace {

Status os_failure(int error_number) { return Status::failure(io_error_to_text(error_number)); }

// The path that is finally replaced: a symbolic link at `path` is resolved so
// that the link itself survives, as it would with an in-place write.
std::string resolve_target(const std::string& path) {
  struct stat link_info;
  if (lstat(path.c_str(), &link_info) != 0 || !S_ISLNK(link_info.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;  // a dangling link is replaced by the file
  std::string target(resolved);
  std::free(resolved);
  return target;
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string base_name_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string random_suffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 generator(std::random_device{}() ^ (static_cast<std::uint64_t>(getpid()) << 32));
  const std::uint64_t value = generator() ^ counter.fetch_add(1);
  static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 10; ++i) suffix.push_back(digits[(value >> (i * 6)) % 36]);
  return suffix;
}

}  // namespace

Result<AtomicFile> AtomicFile::create(const std::string& path) {
  if (path.empty()) return Result<AtomicFile>(os_failure(ENOENT));
  std::string target = resolve_target(path);
  struct stat existing;
  const bool replaces = stat(target.c_str(), &existing) == 0;
  if (replaces) {
    // A folder cannot be replaced by a file, and a file that may not be
    // written must not be replaced behind the owner's back.
    if (S_ISDIR(existing.st_mode)) return Result<AtomicFile>(os_failure(EISDIR));
    if (access(target.c_str(), W_OK) != 0 && errno == EACCES) return Result<AtomicFile>(os_failure(EACCES));
    // A device or pipe is written in place: renaming over it would remove it.
    if (!S_ISREG(existing.st_mode)) {
      const int fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) return Result<AtomicFile>(os_failure(errno));
      AtomicFile in_place(target, target, fd);
      in_place.in_place_ = true;
      return Result<AtomicFile>(std::move(in_place));
    }
  }
  // Short hidden name in the same folder, so the rename stays on one file system.
  std::string base = base_name_of(target);
  if (base.size() > 200) base.resize(200);
  const std::string prefix = folder_of(target) + "." + base + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = prefix + random_suffix() + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Result<AtomicFile>(os_failure(errno));
    }
    if (replaces) (void)fchmod(fd, existing.st_mode & 07777);
    return Result<AtomicFile>(AtomicFile(std::move(target), std::move(temp), fd));
  }
  return Result<AtomicFile>(os_failure(EEXIST));
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_path_(std::move(other.target_path_)),
      temp_path_(std::move(other.temp_path_)),
      fd_(std::exchange(other.fd_, -1)),
      pending_(std::exchange(other.pending_, false)),
      in_place_(other.in_place_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    abandon();
    target_path_ = std::move(other.target_path_);
    temp_path_ = std::move(other.temp_path_);
    fd_ = std::exchange(other.fd_, -1);
    pending_ = std::exchange(other.pending_, false);
    in_place_ = other.in_place_;
  }
  return *this;
}

AtomicFile::~AtomicFile() { abandon(); }

Status AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) return os_failure(EBADF);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return Status::ok();
}

Status AtomicFile::write_at(std::uint64_t offset, std::string_view bytes) {
  if (fd_ < 0) return os_failure(EBADF);
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return Status::ok();
}

Status AtomicFile::commit() {
  if (!pending_) return os_failure(EBADF);
  if (fd_ >= 0) {
    // Pipes and devices cannot be synced; that is no failure of the write.
    const bool synced = fsync(fd_) == 0 || (in_place_ && errno == EINVAL);
    const int sync_error = errno;
    const bool closed = close(fd_) == 0;
    const int close_error = errno;
    fd_ = -1;
    if (!synced || !closed) {
      abandon();
      return os_failure(!synced ? sync_error : close_error);
    }
  }
  if (in_place_) {
    pending_ = false;
    return Status::ok();
  }
  if (rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
    const int rename_error = errno;
    abandon();
    return os_failure(rename_error);
  }
  pending_ = false;
  return Status::ok();
}

void AtomicFile::abandon() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (pending_ && !in_place_) unlink(temp_path_.c_str());
  pending_ = false;
}

Status write_file_atomically(const std::string& path, std::string_view bytes) {
  auto file = AtomicFile::create(path);
  if (!file) return file.status();
  if (Status written = file.value().write(bytes); !written) return written;
  return file.value().commit();
}

}  // namespace qv
