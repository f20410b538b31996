// A byte buffer held in memory up to a limit and then appended to a shared
// temporary file in chunks, read back by offset or forward a window at a
// time; for data that must wait for the end of a pass before it is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/temporary_file.h"

namespace qv {

// A byte buffer held in memory up to a limit, then appended to a shared
// temporary file in chunks; read back by offset.
class SpoolBuffer {
 public:
  Status append(std::string_view bytes, TemporaryFile& file, std::size_t limit);
  // Bytes [offset, offset + size) into `out` (replacing its content).
  Status read(const TemporaryFile& file, std::uint64_t offset, std::size_t size, std::string& out) const;
  std::uint64_t size() const { return spooled_ + tail_.size(); }

 private:
  Status spill_if_over(TemporaryFile& file, std::size_t limit);

  struct Chunk {
    std::uint64_t start;        // offset in the buffer
    std::uint64_t file_offset;  // offset in the temporary file
    std::uint64_t size;
  };
  std::vector<Chunk> chunks_;
  std::uint64_t spooled_ = 0;  // bytes in the file
  std::string tail_;           // the bytes after them
};

// Reads a SpoolBuffer forward from a given offset, a window at a time.
class SpoolReader {
 public:
  SpoolReader(const SpoolBuffer& buffer, const TemporaryFile& file, std::uint64_t offset)
      : buffer_(buffer), file_(file), next_(offset) {}

  // The next `size` bytes (valid until the next call).
  Result<std::string_view> take(std::size_t size);

 private:
  const SpoolBuffer& buffer_;
  const TemporaryFile& file_;
  std::uint64_t next_;
  std::string window_;
  std::size_t at_ = 0;
};

}  // namespace qv
