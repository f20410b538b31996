#include "core/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/os_error.h"

namespace qv {
namespace {

Status io_failure(int error_number) { return Status::failure("I/O error: " + io_error_to_text(error_number)); }

// Closing a file gives its blocks back, which takes the file system about
// ten milliseconds per hundred megabytes; a file this large is closed on a
// thread of its own, so that its owner does not wait for it.
constexpr std::uint64_t kCloseAsideBytes = 16u << 20;

void close_file(int fd, std::uint64_t size) {
  if (fd < 0) return;
  if (size >= kCloseAsideBytes) {
    try {
      std::thread([fd] { ::close(fd); }).detach();
      return;
    } catch (const std::system_error&) {
      // No thread to spare: closed here.
    }
  }
  ::close(fd);
}

}  // namespace

int open_unnamed_temporary_file() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = std::string(folder) + "/qv-sheet-XXXXXX";
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

TemporaryFile::~TemporaryFile() { close_file(fd_, size_); }

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    close_file(fd_, size_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

Result<std::uint64_t> TemporaryFile::append(std::string_view bytes) {
  if (fd_ < 0) {
    fd_ = open_unnamed_temporary_file();
    if (fd_ < 0) return io_failure(errno);
  }
  // Writes go to the end: reads use pread and leave the file offset alone.
  if (!write_all(fd_, bytes.data(), bytes.size())) return io_failure(errno);
  const std::uint64_t at = size_;
  size_ += bytes.size();
  return at;
}

Result<std::size_t> TemporaryFile::read_at(std::uint64_t offset, char* out, std::size_t size) const {
  if (fd_ < 0 || offset >= size_) return std::size_t{0};
  for (;;) {
    const ssize_t got = ::pread(fd_, out, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return io_failure(errno);
  }
}

}  // namespace qv
