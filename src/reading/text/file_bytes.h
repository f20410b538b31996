// Reads a file's bytes front to back into the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"

namespace qv {

class FileBytes {
 public:
  // Opens `path` exactly as given; the failure text is the system's.
  static Result<std::unique_ptr<FileBytes>> open(const std::string& path);
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Reads up to `size` of the next bytes into `into`, fewer only at the end
  // of the file: the count read, 0 at the end. Fails with the system's text.
  Result<std::size_t> read(char* into, std::size_t size);

  // Reads up to `size` bytes from `offset` on, without moving: fewer only at
  // the end of the file. Threads may read at once. Fails with the system's text.
  Result<std::size_t> read_at(char* into, std::size_t size, std::uint64_t offset) const;

  // Moves to `offset` from the file's start. Fails with the system's text.
  Status skip_to(std::uint64_t offset);

  // The file's size when it was opened (0 when the system gives none, as for a pipe).
  std::uint64_t size_when_opened() const { return size_; }

 private:
  FileBytes(int fd, std::uint64_t size);
  int fd_;
  std::uint64_t size_;
};

}  // namespace qv
