// The output file of an export: bytes gather in a buffer that goes to the
// file in pieces of 8,192 bytes or more. The file is an AtomicFile, so it
// appears whole at its path on commit() or not at all, and a failed export
// keeps any earlier file of that name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/atomic_file.h"
#include "core/result.h"

namespace qv {

inline constexpr std::size_t kOutputBufferSize = 8192;

class OutputFile {
 public:
  // Failure: the I/O error text. `mode` as for AtomicFile::create.
  static Result<OutputFile> create(const std::string& path, ReplaceMode mode = ReplaceMode::Rename);

  // Encoders append to the buffer; call flush_if_full() after each piece.
  std::string& buffer() { return buffer_; }
  Status write(std::string_view bytes);
  Status flush_if_full() { return buffer_.size() >= kOutputBufferSize ? flush() : Status::ok(); }
  Status flush();
  // Writes what is buffered, then overwrites the file's bytes from `offset`
  // on with `bytes`, for a header whose counts are known only at the end.
  // Fails when the output is a device that cannot seek.
  Status write_at(std::uint64_t offset, std::string_view bytes);

  // Writes what is left and puts the file in place. Failure: the I/O error
  // text; nothing is left behind.
  Status commit();

  // Where the bytes go until commit(), for writers that open the file by name
  // (it is the destination itself when that is a device).
  const std::string& temp_path() const { return file_.temp_path(); }

 private:
  explicit OutputFile(AtomicFile file);

  AtomicFile file_;
  std::string buffer_;
};

}  // namespace qv
