#include "reading/xlsx/cell_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "reading/reader_texts.h"

namespace qv {
namespace {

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

}  // namespace

CellLog::~CellLog() {
  if (fd_ >= 0) ::close(fd_);
}

void CellLog::spill() {
  if (!failure_.empty()) return;
  if (fd_ < 0) {
    fd_ = open_unnamed_temporary_file();
    if (fd_ < 0) {
      failure_ = reader_texts::workbook_io_error(errno);
      return;
    }
  }
  if (!write_all(fd_, buffer_.data(), buffer_.size())) failure_ = reader_texts::workbook_io_error(errno);
  buffer_.clear();
}

void CellLog::put(const void* data, std::size_t size) {
  if (buffer_.size() + size > kMemoryLimit) spill();
  if (!failure_.empty()) return;
  buffer_.append(static_cast<const char*>(data), size);
}

Status CellLog::finish() {
  if (fd_ >= 0) {
    spill();
    if (failure_.empty() && ::lseek(fd_, 0, SEEK_SET) < 0) failure_ = reader_texts::workbook_io_error(errno);
  }
  read_at_ = 0;
  if (!failure_.empty()) return Status::failure(failure_);
  return Status::ok();
}

bool CellLog::refill() {
  // Keeps the unread tail and appends the next block of the file.
  buffer_.erase(0, read_at_);
  read_at_ = 0;
  const std::size_t kept = buffer_.size();
  buffer_.resize(kept + (1u << 20));
  ssize_t got;
  do {
    got = ::read(fd_, buffer_.data() + kept, 1u << 20);
  } while (got < 0 && errno == EINTR);
  buffer_.resize(kept + static_cast<std::size_t>(got > 0 ? got : 0));
  return got > 0;
}

bool CellLog::read(void* out, std::size_t size) {
  while (buffer_.size() - read_at_ < size) {
    if (fd_ < 0 || !refill()) return false;
  }
  std::memcpy(out, buffer_.data() + read_at_, size);
  read_at_ += size;
  return true;
}

}  // namespace qv
