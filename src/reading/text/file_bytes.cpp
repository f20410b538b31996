/*
 * Wraps a read-only file descriptor, which the destructor closes. open refuses a directory and
 * keeps a size only for a non-empty regular file. read and read_at both loop system reads until
 * the buffer is full or the file ends: read moves the file position, while read_at uses pread at
 * an absolute offset and leaves it.
 */
#include "reading/text/file_bytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/open_to_read.h"
#include "reading/reader_texts.h"

namespace qv {
namespace {

// Calls `read_some(done)` (one system read after `done` bytes) until `size`
// bytes are in or the file ends, carrying on after an interrupted read.
template <typename ReadSome>
Result<std::size_t> read_until_full(std::size_t size, ReadSome read_some) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = read_some(done);
    // A zero-byte read is the end of the file, so the count may fall short: asking 100 bytes with
    // 40 left returns 40.
    if (got == 0) break;
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (errno != EINTR) {
      return Status::failure(reader_texts::io_error(errno));
    }
  }
  return done;
}

}  // namespace

Result<std::unique_ptr<FileBytes>> FileBytes::open(const std::string& path) {
  const int fd = open_to_read(path.c_str());
  if (fd < 0) return Status::failure(reader_texts::io_error(errno));
  struct stat info {};
  // A failed fstat is not refused: the file opens with size 0.
  const bool known = ::fstat(fd, &info) == 0;
  if (known && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return Status::failure(reader_texts::io_error(EISDIR));
  }
  // Pipes, other non-regular files and empty files all get size 0.
  const bool sized = known && S_ISREG(info.st_mode) && info.st_size > 0;
  return std::unique_ptr<FileBytes>(new FileBytes(fd, sized ? static_cast<std::uint64_t>(info.st_size) : 0));
}

FileBytes::FileBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

FileBytes::~FileBytes() { ::close(fd_); }

Status FileBytes::skip_to(std::uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return Status::failure(reader_texts::io_error(errno));
  return Status::ok();
}

Result<std::size_t> FileBytes::read(char* into, std::size_t size) {
  return read_until_full(size, [&](std::size_t done) { return ::read(fd_, into + done, size - done); });
}

Result<std::size_t> FileBytes::read_at(char* into, std::size_t size, std::uint64_t offset) const {
  return read_until_full(
      size, [&](std::size_t done) { return ::pread(fd_, into + done, size - done, static_cast<off_t>(offset + done)); });
}

}  // namespace qv
