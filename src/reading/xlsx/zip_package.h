// A ZIP package opened for reading, with its parts found by name and read as
// byte streams whose inflated size is capped (so a crafted archive cannot
// make a part grow without bound).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"

struct zip;
struct zip_file;

namespace qv {

class ZipPartStream {
 public:
  ~ZipPartStream();
  ZipPartStream(const ZipPartStream&) = delete;
  ZipPartStream& operator=(const ZipPartStream&) = delete;

  // Fills up to `capacity` bytes; 0 at the end of the part. Fails on a
  // damaged entry or once the part passes its size limit.
  Result<std::size_t> read(char* out, std::size_t capacity);
  const std::string& name() const { return name_; }
  // The inflated size the archive states (0 when unknown); a hint only.
  std::uint64_t stated_size() const { return stated_size_; }

 private:
  friend class ZipPackage;
  ZipPartStream(zip_file* file, std::string name, std::uint64_t limit);
  zip_file* file_;
  std::string name_;
  std::uint64_t limit_;
  std::uint64_t total_ = 0;
  std::uint64_t stated_size_ = 0;
};

class ZipPackage {
 public:
  // Opens the file at `path`. Failures: the I/O text for a file that cannot be
  // opened, the password text for an encrypted package, the ZIP text for
  // anything that is no ZIP archive (an older binary workbook included).
  static Result<std::unique_ptr<ZipPackage>> open(const std::string& path);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  // The stored name of the part `part_name` (no leading '/'): an exact match
  // first, else one that differs only in letter case or in '\' for '/'.
  std::optional<std::string> find(std::string_view part_name) const;

  // Opens a part for reading. Its inflated bytes may pass neither
  // `absolute_limit` nor a fixed multiple of its compressed size (with a
  // floor of 256 MiB), whichever it reaches first.
  Result<std::unique_ptr<ZipPartStream>> open_part(const std::string& stored_name, std::uint64_t absolute_limit) const;

  // Reads a whole (small) part into memory under the same limits.
  Result<std::string> read_part(const std::string& stored_name, std::uint64_t absolute_limit) const;

 private:
  explicit ZipPackage(zip* archive);
  zip* archive_;
  std::unordered_map<std::string, std::uint64_t> exact_;
  std::unordered_map<std::string, std::string> folded_;  // folded name -> stored name
};

}  // namespace qv
