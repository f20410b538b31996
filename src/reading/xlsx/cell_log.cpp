#include "reading/xlsx/cell_log.h"

#include <algorithm>
#include <cerrno>

#include "reading/reader_texts.h"

namespace qv {

void CellLog::spill(const char* data, std::size_t size) {
  if (!failure_ || size == 0) return;
  auto appended = file_.append(std::string_view(data, size));
  if (!appended) failure_ = appended.status();
  else spilled_bytes_ += size;
}

void CellLog::put_slow(const void* data, std::size_t size) {
  if (!failure_) return;
  if (!spilled() && size_ + size <= memory_limit_) {
    // Grows by doubling up to the limit, so small sheets stay small.
    std::size_t capacity = std::max<std::size_t>(capacity_ * 2, 64 * 1024);
    while (capacity < size_ + size) capacity *= 2;
    capacity = std::min(capacity, memory_limit_);
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
    put(data, size);
    return;
  }
  if (capacity_ < memory_limit_) {
    std::unique_ptr<char[]> grown(new char[memory_limit_]);
    if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
    buffer_ = std::move(grown);
    capacity_ = memory_limit_;
  }
  spill(buffer_.get(), size_);
  size_ = 0;
  if (size > capacity_) {
    // Larger than the whole buffer: straight to the file.
    spill(static_cast<const char*>(data), size);
    return;
  }
  put(data, size);
}

Status CellLog::finish() {
  if (spilled()) {
    spill(buffer_.get(), size_);
    size_ = 0;
    capacity_ = 0;
    buffer_.reset();
  }
  return failure_;
}

Status CellLog::read_at(std::uint64_t offset, std::size_t size, std::string& out) const {
  out.resize(size);
  if (!spilled()) {
    if (offset > size_ || size > size_ - offset) return Status::failure(reader_texts::workbook_io_error(EIO));
    std::memcpy(out.data(), buffer_.get() + offset, size);
    return Status::ok();
  }
  std::size_t got = 0;
  while (got < size) {
    auto read = file_.read_at(offset + got, out.data() + got, size - got);
    if (!read) return read.status();
    if (read.value() == 0) return Status::failure(reader_texts::workbook_io_error(EIO));
    got += read.value();
  }
  return Status::ok();
}

}  // namespace qv
