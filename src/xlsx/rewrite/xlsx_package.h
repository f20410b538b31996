// The save of an edited copy of an XLSX package: the source's bytes are
// copied whole, then only the replaced and removed parts change, so every
// other part keeps its stored, compressed bytes.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "core/result.h"
#include "reading/xlsx/zip_package.h"

namespace qv::xlsx {

// Parts larger than this (inflated) are not read: a package that claims more
// is treated as unreadable rather than filling memory.
inline constexpr std::uint64_t kMaxPartBytes = std::uint64_t{1} << 30;

// The most text of one part that the rewrite of `package` holds in memory to
// read or edit it: a multiple of the package's size (an ordinary part
// inflates to far less), never less than a floor that every ordinary part of
// a small workbook stays within, and never more than kMaxPartBytes. An
// edited part is held a few times over while it is rewritten, so a small
// crafted package of a huge part is refused instead of filling memory.
std::uint64_t max_held_part_bytes(const ZipPackage& package);

// Reads the part `stored_name` whole, within max_held_part_bytes. Failure:
// the reader's text, or that the part is larger than that.
Result<std::string> read_held_part(const ZipPackage& package, const std::string& stored_name);

// The changes to make in a copy of the source package.
struct PackageEdits {
  std::map<std::string, std::string> replaced;  // part name -> new content
  std::set<std::string> removed;
};

// Reads every part of `package` that `edits` leave as stored (and that is
// not in `checked`, the parts already read whole) to its end, so that a part
// whose stored data is damaged is never copied into the output as if sound.
// Failure: the damaged part, named, with the reader's text.
Status check_copied_parts(const ZipPackage& package, const PackageEdits& edits, const std::set<std::string>& checked);

// Copies the package at `source_path` to `output_path` (an existing file that
// is overwritten) and applies `edits`. Failure: the I/O or libzip text.
Status save_edited_package(const std::string& source_path, const std::string& output_path, const PackageEdits& edits);

}  // namespace qv::xlsx
