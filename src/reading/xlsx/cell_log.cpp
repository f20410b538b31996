#include "reading/xlsx/cell_log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/temporary_file.h"
#include "reading/reader_texts.h"

namespace qv {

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
  if (!write_all(fd_, buffer_.get(), size_)) failure_ = reader_texts::workbook_io_error(errno);
  size_ = 0;
}

void CellLog::put_slow(const void* data, std::size_t size) {
  if (!failure_.empty()) return;
  if (capacity_ < kMemoryLimit && size_ + size <= kMemoryLimit) {
    // Grows by doubling up to the limit, so small sheets stay small.
    std::size_t capacity = std::max<std::size_t>(capacity_ * 2, 64 * 1024);
    while (capacity < size_ + size) capacity *= 2;
    capacity = std::min(capacity, kMemoryLimit);
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
    put(data, size);
    return;
  }
  if (capacity_ < kMemoryLimit) {
    std::unique_ptr<char[]> grown(new char[kMemoryLimit]);
    if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
    buffer_ = std::move(grown);
    capacity_ = kMemoryLimit;
  }
  spill();
  if (!failure_.empty()) return;
  if (size > capacity_) {
    // Larger than the whole buffer: straight to the file.
    if (!write_all(fd_, static_cast<const char*>(data), size)) failure_ = reader_texts::workbook_io_error(errno);
    return;
  }
  put(data, size);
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
  const std::size_t kept = size_ - read_at_;
  std::memmove(buffer_.get(), buffer_.get() + read_at_, kept);
  read_at_ = 0;
  size_ = kept;
  ssize_t got;
  do {
    got = ::read(fd_, buffer_.get() + kept, std::min<std::size_t>(capacity_ - kept, 4u << 20));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  size_ += static_cast<std::size_t>(got);
  return true;
}

bool CellLog::read_slow(void* out, std::size_t size) {
  if (fd_ < 0) return false;
  char* target = static_cast<char*>(out);
  // A record larger than the buffer (a long text) is read in pieces.
  while (size > 0) {
    if (read_at_ == size_ && !refill()) return false;
    const std::size_t take = std::min(size, size_ - read_at_);
    std::memcpy(target, buffer_.get() + read_at_, take);
    read_at_ += take;
    target += take;
    size -= take;
  }
  return true;
}

}  // namespace qv
