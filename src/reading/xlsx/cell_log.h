// An append-only byte log of a sheet's cells, kept in memory up to a limit
// and spilled to an unnamed temporary file past it, so that a sheet can be
// scanned whole (its used range known) before its rows are handed out,
// without holding a large sheet in memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qv {

class CellLog {
 public:
  static constexpr std::size_t kMemoryLimit = 32u << 20;

  CellLog() = default;
  ~CellLog();
  CellLog(const CellLog&) = delete;
  CellLog& operator=(const CellLog&) = delete;

  // Appends bytes; a failure to spill is remembered and reported by finish().
  void put(const void* data, std::size_t size) {
    if (size_ + size <= capacity_) {
      std::memcpy(buffer_.get() + size_, data, size);
      size_ += size;
      return;
    }
    put_slow(data, size);
  }
  // Ends writing and rewinds for reading.
  Status finish();

  bool spilled() const { return fd_ >= 0; }
  // The whole log when it never spilled.
  std::string_view memory() const { return std::string_view(buffer_.get(), size_); }

  // Reads the next `size` bytes in order; false at the end.
  bool read(void* out, std::size_t size) {
    if (size_ - read_at_ >= size) {
      std::memcpy(out, buffer_.get() + read_at_, size);
      read_at_ += size;
      return true;
    }
    return read_slow(out, size);
  }

 private:
  void put_slow(const void* data, std::size_t size);
  bool read_slow(void* out, std::size_t size);
  void spill();
  bool refill();

  // Grows to kMemoryLimit, then spills; once spilled it serves as the read buffer.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t read_at_ = 0;
  int fd_ = -1;
  std::string failure_;
};

}  // namespace qv
