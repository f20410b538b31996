/*
 * Wraps an AtomicFile with a byte buffer, so small writes gather and go out once 8,192 bytes are
 * held. write_at and commit flush first, so earlier bytes land before later ones.
 */
#include "export/output_file.h"

namespace qv {

Result<OutputFile> OutputFile::create(const std::string& path, ReplaceMode mode) {
  auto file = AtomicFile::create(path, mode);
  if (!file) return file.status();
  return OutputFile(file.take());
}

OutputFile::OutputFile(AtomicFile file) : file_(std::move(file)) { buffer_.reserve(2 * kOutputBufferSize); }

Status OutputFile::write(std::string_view bytes) {
  if (bytes.size() < kOutputBufferSize) {
    buffer_.append(bytes);
    return flush_if_full();
  }
  // A large piece goes out as it is, after what was buffered before it.
  if (Status flushed = flush(); !flushed) return flushed;
  return file_.write(bytes);
}

Status OutputFile::flush() {
  Status status = file_.write(buffer_);
  buffer_.clear();
  return status;
}

Status OutputFile::write_at(std::uint64_t offset, std::string_view bytes) {
  if (Status flushed = flush(); !flushed) return flushed;
  return file_.write_at(offset, bytes);
}

Status OutputFile::commit() {
  if (Status flushed = flush(); !flushed) {
    // A failed final write abandons the file, so no partial output is put in place.
    file_.abandon();
    return flushed;
  }
  return file_.commit();
}

}  // namespace qv
