// An append-only byte log of a sheet's cells, kept in memory up to a limit
// and spilled to an unnamed temporary file past it, so that a sheet can be
// scanned whole (its used range known) before its rows are handed out,
// without holding a large sheet in memory. Once written, any stretch of it
// can be read back, from several threads at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/temporary_file.h"

namespace qv {

class CellLog {
 public:
  static constexpr std::size_t kMemoryLimit = 32u << 20;

  explicit CellLog(std::size_t memory_limit = kMemoryLimit) : memory_limit_(std::max<std::size_t>(memory_limit, 1)) {}
  CellLog(const CellLog&) = delete;
  CellLog& operator=(const CellLog&) = delete;

  // Appends bytes; a failure to spill is remembered and reported by finish().
  void put(const void* data, std::size_t size) {
    if (size == 0) return;
    if (size_ + size <= capacity_) {
      std::memcpy(buffer_.get() + size_, data, size);
      size_ += size;
      return;
    }
    put_slow(data, size);
  }
  // Ends writing; a spilled log gives its memory back.
  Status finish();

  bool spilled() const { return spilled_bytes_ > 0; }
  // Bytes written in all.
  std::uint64_t size() const { return spilled_bytes_ + size_; }
  // The whole log when it never spilled.
  std::string_view memory() const { return std::string_view(buffer_.get(), size_); }

  // Reads bytes [offset, offset + size) of a finished log into `out`.
  Status read_at(std::uint64_t offset, std::size_t size, std::string& out) const;

 private:
  void put_slow(const void* data, std::size_t size);
  void spill(const char* data, std::size_t size);

  std::size_t memory_limit_;
  // Grows to the limit, then spills; once spilled it gathers the next writes.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  TemporaryFile file_;
  std::uint64_t spilled_bytes_ = 0;
  Status failure_;
};

}  // namespace qv
