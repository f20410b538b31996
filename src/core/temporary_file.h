// Unnamed temporary files for data too large to keep in memory (a sheet's
// cell log, an export's rows past the page's). The file has no name in the
// folder (TMPDIR, else /tmp) and is gone when its descriptor is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/result.h"

namespace qv {

// A descriptor of a new unnamed temporary file, or -1 with errno set.
int open_unnamed_temporary_file();

// Writes all of `data`; false (errno set) on a failure.
bool write_all(int fd, const char* data, std::size_t size);

// An unnamed temporary file written by appending and read at any offset.
// Failures are "I/O error: " texts with the system's message. A large file
// is closed on a thread of its own, so its space comes back a little later.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;

  // Appends `bytes` (creating the file on first use); its offset in the file.
  Result<std::uint64_t> append(std::string_view bytes);
  // Reads up to `size` bytes at `offset`; the number read (0 at the end).
  Result<std::size_t> read_at(std::uint64_t offset, char* out, std::size_t size) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace qv
