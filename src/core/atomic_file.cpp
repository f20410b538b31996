#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/os_error.h"
#include "core/special_files.h"
#include "core/temporary_file.h"
#include "core/temporary_sibling.h"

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

// The replaced file's owner and group on the new file, as far as the process
// may set them (an ordinary user can give it only a group of its own).
void keep_owner_and_group(int fd, const struct stat& existing) {
  if (fchown(fd, existing.st_uid, existing.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
}

}  // namespace

// Flushes a temporary file to the disk's own storage on a thread of its own
// while it is still being written. The commit's fsync must flush everything
// not yet flushed, and the disk takes time in proportion to it (about 70 ms
// for 150 MB here, whatever the writeback had already written), so flushing
// as the file grows leaves the commit little to wait for. The bytes already
// written are flushed each time another kFlushStretch has been appended.
// A failed flush is kept for the commit: a write-back error is reported to
// one sync only, so the commit's own fsync might not see it again.
class AtomicFile::EarlyFlush {
 public:
  static constexpr std::uint64_t kFlushStretch = std::uint64_t{16} << 20;

  explicit EarlyFlush(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~EarlyFlush() { stop(); }

  // `appended` bytes are in the file now.
  void grew_to(std::uint64_t appended) {
    {
      std::lock_guard lock(mutex_);
      if (appended - requested_ < kFlushStretch) return;
      requested_ = appended;
    }
    wake_.notify_one();
  }

  // Waits for a flush under way; returns the first failure's errno, or 0.
  int stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    return error_;
  }

 private:
  void run() {
    std::uint64_t flushed = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || requested_ > flushed; });
      if (stopping_) return;
      flushed = requested_;
      lock.unlock();
      const int error = fdatasync(fd_) == 0 ? 0 : errno;
      lock.lock();
      if (error != 0 && error_ == 0) error_ = error;
    }
  }

  const int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t requested_ = 0;  // bytes appended when a flush was last asked for
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;  // last: started once the rest is there
};

Result<AtomicFile> AtomicFile::create(const std::string& path, ReplaceMode mode) {
  if (path.empty()) return Result<AtomicFile>(os_failure(ENOENT));
  std::string target = resolve_target(path);
  struct stat existing;
  const bool replaces = stat(target.c_str(), &existing) == 0;
  if (replaces) {
    // A folder cannot be replaced by a file, and a file that may not be
    // written must not be replaced behind the owner's back.
    if (S_ISDIR(existing.st_mode)) return Result<AtomicFile>(os_failure(EISDIR));
    if (auto refusal = special_file_refusal(path, existing.st_mode)) return Result<AtomicFile>::failure(*refusal);
    if (access(target.c_str(), W_OK) != 0 && errno == EACCES) return Result<AtomicFile>(os_failure(EACCES));
    // A device is written in place: renaming over it would remove it.
    // A file with other names keeps its place when the caller allows it.
    if (!S_ISREG(existing.st_mode)) return into_device(target);
    if (existing.st_nlink > 1 && mode == ReplaceMode::InPlaceWhenNeeded) return staged(target);
  }
  // Hidden name in the same folder, so the rename stays on one file system.
  const std::string folder = folder_of(target);
  remove_stale_temporary_siblings(folder);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = temporary_sibling_path(folder, base_name_of(target));
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int error = errno;
      if (error == EEXIST) continue;
      // A folder closed to new files may still hold a file that may be written.
      const bool folder_closed = error == EACCES || error == EPERM;
      if (replaces && folder_closed && mode == ReplaceMode::InPlaceWhenNeeded) return staged(target);
      return Result<AtomicFile>(os_failure(error));
    }
    (void)lock_temporary_sibling(fd);
    if (replaces) {
      keep_owner_and_group(fd, existing);
      (void)fchmod(fd, existing.st_mode & 07777);
    }
    return Result<AtomicFile>(AtomicFile(std::move(target), std::move(temp), fd, Kind::Sibling));
  }
  return Result<AtomicFile>(os_failure(EEXIST));
}

namespace {

// Opens `target` for writing, not blocking while it opens in case a pipe
// took the file's place since it was looked at; what was opened is looked
// at again. -1 with the failure in `refusal`.
int open_existing_for_writing(const std::string& target, int flags, Status& refusal) {
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | flags);
  if (fd < 0) {
    refusal = os_failure(errno);
    return -1;
  }
  struct stat opened;
  if (fstat(fd, &opened) != 0) {
    refusal = os_failure(errno);
    close(fd);
    return -1;
  }
  if (auto text = special_file_refusal(target, opened.st_mode)) {
    refusal = Status::failure(*text);
    close(fd);
    return -1;
  }
  (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// An unnamed file in `folder` where its file system makes one, else in the
// folder for temporary files.
int open_staging_file(const std::string& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  return open_unnamed_temporary_file();
}

}  // namespace

Result<AtomicFile> AtomicFile::into_device(const std::string& target) {
  Status refusal = Status::ok();
  const int fd = open_existing_for_writing(target, O_TRUNC, refusal);
  if (fd < 0) return Result<AtomicFile>(std::move(refusal));
  return Result<AtomicFile>(AtomicFile(target, target, fd, Kind::Device));
}

Result<AtomicFile> AtomicFile::staged(const std::string& target) {
  // Opened now, so that a file that may not be written fails before any
  // content is made; it is not changed until the commit.
  Status refusal = Status::ok();
  const int target_fd = open_existing_for_writing(target, 0, refusal);
  if (target_fd < 0) return Result<AtomicFile>(std::move(refusal));
  const int fd = open_staging_file(folder_of(target));
  if (fd < 0) {
    const int error = errno;
    close(target_fd);
    return Result<AtomicFile>(os_failure(error));
  }
  AtomicFile file(target, "/proc/self/fd/" + std::to_string(fd), fd, Kind::Staged);
  file.target_fd_ = target_fd;
  return Result<AtomicFile>(std::move(file));
}

AtomicFile::AtomicFile(std::string target_path, std::string temp_path, int fd, Kind kind)
    : target_path_(std::move(target_path)), temp_path_(std::move(temp_path)), fd_(fd), kind_(kind) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_path_(std::move(other.target_path_)),
      temp_path_(std::move(other.temp_path_)),
      fd_(std::exchange(other.fd_, -1)),
      target_fd_(std::exchange(other.target_fd_, -1)),
      appended_(other.appended_),
      writeback_from_(other.writeback_from_),
      pending_(std::exchange(other.pending_, false)),
      kind_(other.kind_),
      early_flush_(std::move(other.early_flush_)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    abandon();
    target_path_ = std::move(other.target_path_);
    temp_path_ = std::move(other.temp_path_);
    fd_ = std::exchange(other.fd_, -1);
    target_fd_ = std::exchange(other.target_fd_, -1);
    appended_ = other.appended_;
    writeback_from_ = other.writeback_from_;
    pending_ = std::exchange(other.pending_, false);
    kind_ = other.kind_;
    early_flush_ = std::move(other.early_flush_);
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
    appended_ += static_cast<std::uint64_t>(written);
  }
  start_writeback();
  return Status::ok();
}

void AtomicFile::start_writeback() {
  // The disk starts on what is written while the rest is made, so that the
  // sync of the commit finds little left to wait for. A pipe or device
  // refuses it, which changes nothing.
  constexpr std::uint64_t kWritebackStretch = std::uint64_t{8} << 20;
  if (kind_ == Kind::Staged) return;  // gathered for the copy: no need to be on the disk
  if (appended_ - writeback_from_ < kWritebackStretch) return;
  sync_file_range(fd_, static_cast<off_t>(writeback_from_), static_cast<off_t>(appended_ - writeback_from_),
                  SYNC_FILE_RANGE_WRITE);
  writeback_from_ = appended_;
  // Only a temporary file of our own is flushed early: a device is left to
  // the commit.
  if (kind_ == Kind::Device) return;
  if (!early_flush_ && appended_ >= EarlyFlush::kFlushStretch) early_flush_ = std::make_unique<EarlyFlush>(fd_);
  if (early_flush_) early_flush_->grew_to(appended_);
}

int AtomicFile::stop_early_flush() {
  if (!early_flush_) return 0;
  const int error = early_flush_->stop();
  early_flush_.reset();
  return error;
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
  if (kind_ == Kind::Staged) {
    Status copied = copy_into_target();
    abandon();  // closes both files; the gathered content goes with its descriptor
    return copied;
  }
  if (fd_ >= 0) {
    const int early_error = stop_early_flush();
    // Pipes and devices cannot be synced; that is no failure of the write.
    bool synced = fsync(fd_) == 0 || (kind_ == Kind::Device && errno == EINVAL);
    int sync_error = errno;
    if (early_error != 0) {
      synced = false;
      sync_error = early_error;
    }
    const bool closed = close(fd_) == 0;
    const int close_error = errno;
    fd_ = -1;
    if (!synced || !closed) {
      abandon();
      return os_failure(!synced ? sync_error : close_error);
    }
  }
  if (kind_ == Kind::Device) {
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

Status AtomicFile::copy_into_target() {
  struct stat gathered;
  if (fstat(fd_, &gathered) != 0) return os_failure(errno);
  const auto size = static_cast<std::uint64_t>(gathered.st_size);
  // A full disk shows here, while the target is still as it was. A file
  // system that cannot reserve room is written all the same.
  if (size > 0 && fallocate(target_fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return os_failure(errno);
  }
  constexpr std::size_t kCopyPiece = std::size_t{1} << 20;
  std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyPiece)), '\0');
  for (std::uint64_t at = 0; at < size;) {
    const ssize_t got = pread(fd_, piece.data(), piece.size(), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return os_failure(got < 0 ? errno : EIO);
    for (ssize_t put = 0; put < got;) {
      const ssize_t wrote = pwrite(target_fd_, piece.data() + put, static_cast<std::size_t>(got - put),
                                   static_cast<off_t>(at + static_cast<std::uint64_t>(put)));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return os_failure(errno);
      put += wrote;
    }
    at += static_cast<std::uint64_t>(got);
  }
  if (ftruncate(target_fd_, static_cast<off_t>(size)) != 0) return os_failure(errno);
  if (fsync(target_fd_) != 0) return os_failure(errno);
  if (close(std::exchange(target_fd_, -1)) != 0) return os_failure(errno);
  return Status::ok();
}

void AtomicFile::abandon() {
  stop_early_flush();  // before the file it flushes is closed
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (target_fd_ >= 0) {
    close(target_fd_);
    target_fd_ = -1;
  }
  if (pending_ && kind_ == Kind::Sibling) unlink(temp_path_.c_str());
  pending_ = false;
}

Status write_file_atomically(const std::string& path, std::string_view bytes, ReplaceMode mode) {
  auto file = AtomicFile::create(path, mode);
  if (!file) return file.status();
  if (Status written = file.value().write(bytes); !written) return written;
  return file.value().commit();
}

}  // namespace qv
