#include "reading/text/file_bytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "reading/reader_texts.h"

namespace qv {

Result<std::unique_ptr<FileBytes>> FileBytes::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::failure(reader_texts::io_error(errno));
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return Status::failure(reader_texts::io_error(EISDIR));
  }
  return std::unique_ptr<FileBytes>(new FileBytes(fd));
}

FileBytes::FileBytes(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {}

FileBytes::~FileBytes() { ::close(fd_); }

Result<std::pair<const char*, std::size_t>> FileBytes::next_chunk() {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.get(), kBufferSize);
    if (got >= 0) return std::pair<const char*, std::size_t>(buffer_.get(), static_cast<std::size_t>(got));
    if (errno != EINTR) return Status::failure(reader_texts::io_error(errno));
  }
}

}  // namespace qv
