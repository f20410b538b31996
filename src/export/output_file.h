// The output file of an export: bytes gather in a buffer that goes to disk in
// pieces of 8,192 bytes or more; the file is written under a temporary name in
// the destination folder and renamed into place by commit(), so a failed
// export leaves no partial file and keeps any earlier file of that name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace qv {

inline constexpr std::size_t kOutputBufferSize = 8192;

class OutputFile {
 public:
  // Creates the temporary file next to `path`. Failure: the I/O error text.
  static Result<OutputFile> create(const std::string& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless commit() succeeded.
  ~OutputFile();

  // Encoders append to the buffer; call flush_if_full() after each piece.
  std::string& buffer() { return buffer_; }
  Status write(std::string_view bytes);
  Status flush_if_full() { return buffer_.size() >= kOutputBufferSize ? flush() : Status::ok(); }
  Status flush();

  // Writes what is left, syncs and closes the file and renames it to the
  // destination path. Failure: the I/O error text; the temporary is removed.
  Status commit();

 private:
  OutputFile(int fd, std::string path, std::string temp_path);
  void discard();

  int fd_ = -1;
  std::string path_;
  std::string temp_path_;
  std::string buffer_;
};

}  // namespace qv
