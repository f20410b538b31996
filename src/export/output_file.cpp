#include "export/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "core/os_error.h"

namespace qv {
namespace {

// ".name.partial-XXXXXXXX" next to the destination, so the rename stays
// within one file system.
std::string temporary_name(const std::string& path, std::mt19937_64& random) {
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  static const char* digits = "0123456789abcdef";
  std::string suffix;
  std::uint64_t bits = random();
  for (int i = 0; i < 12; ++i, bits >>= 4) suffix.push_back(digits[bits & 0xF]);
  return folder + "." + name + ".partial-" + suffix;
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::string& path) {
  std::random_device seed;
  std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp_path = temporary_name(path, random);
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return OutputFile(fd, path, std::move(temp_path));
    if (errno != EEXIST) return Status::failure(io_error_to_text(errno));
  }
  return Status::failure(io_error_to_text(EEXIST));
}

OutputFile::OutputFile(int fd, std::string path, std::string temp_path)
    : fd_(fd), path_(std::move(path)), temp_path_(std::move(temp_path)) {
  buffer_.reserve(2 * kOutputBufferSize);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      temp_path_(std::move(other.temp_path_)),
      buffer_(std::move(other.buffer_)) {
  other.fd_ = -1;
  other.temp_path_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    temp_path_ = std::move(other.temp_path_);
    buffer_ = std::move(other.buffer_);
    other.fd_ = -1;
    other.temp_path_.clear();
  }
  return *this;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
}

Status OutputFile::write(std::string_view bytes) {
  buffer_.append(bytes);
  return flush_if_full();
}

Status OutputFile::flush() {
  if (fd_ < 0) return Status::failure(io_error_to_text(EBADF));
  const char* data = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    const ssize_t written = ::write(fd_, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      buffer_.clear();
      return Status::failure(io_error_to_text(error));
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  buffer_.clear();
  return Status::ok();
}

Status OutputFile::commit() {
  if (Status flushed = flush(); !flushed) {
    discard();
    return flushed;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int error = errno;
    discard();
    return Status::failure(io_error_to_text(error));
  }
  if (::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    discard();
    return Status::failure(io_error_to_text(error));
  }
  temp_path_.clear();
  return Status::ok();
}

}  // namespace qv
