// An XLSX package (a zip archive) opened for reading its parts, and the save
// of an edited copy: the source's bytes are copied whole, then only the
// replaced and removed parts change, so every other part keeps its stored,
// compressed bytes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/result.h"

struct zip;

namespace qv::xlsx {

// Parts larger than this (uncompressed) are not read: a package that claims
// more is treated as unreadable rather than filling memory.
inline constexpr std::uint64_t kMaxPartBytes = std::uint64_t{1} << 30;

class ZipPackage {
 public:
  // Opens `path` read-only. Failure: libzip's text.
  static Result<std::unique_ptr<ZipPackage>> open(const std::string& path);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  // Part names are compared without regard to case, as the package format says.
  bool has_part(std::string_view name) const;
  // The whole part; failure when it is missing, too large or cannot be inflated.
  Result<std::string> read_part(std::string_view name) const;

 private:
  explicit ZipPackage(zip* archive) : archive_(archive) {}
  zip* archive_;
};

// The changes to make in a copy of the source package.
struct PackageEdits {
  std::map<std::string, std::string> replaced;  // part name -> new content
  std::set<std::string> removed;
};

// Copies the package at `source_path` to `output_path` (an existing file that
// is overwritten) and applies `edits`. Failure: the I/O or libzip text.
Status save_edited_package(const std::string& source_path, const std::string& output_path, const PackageEdits& edits);

}  // namespace qv::xlsx
