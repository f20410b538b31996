// Reads a file's bytes front to back through a fixed buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"

namespace qv {

class FileBytes {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // Opens `path` exactly as given; the failure text is the system's.
  static Result<std::unique_ptr<FileBytes>> open(const std::string& path);
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // The next chunk of the file: empty at the end. Fails with the system's text.
  // The bytes stay valid until the next call.
  Result<std::pair<const char*, std::size_t>> next_chunk();

 private:
  explicit FileBytes(int fd);
  int fd_;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace qv
