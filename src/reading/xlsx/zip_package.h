// A ZIP package opened for reading, with its parts found by name and read as
// byte streams whose inflated size is capped, part by part and over the whole
// package (so a crafted archive cannot make its parts grow without bound).
// Deflated parts are inflated with ISA-L from the entry's raw bytes; other
// entries go through libzip.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/result.h"

struct zip;
struct zip_file;
struct inflate_state;

namespace qv {

class PrefetchingReader;

// The inflated bytes a package may produce over all its parts.
class InflateBudget {
 public:
  explicit InflateBudget(std::uint64_t limit) : limit_(limit) {}
  // Counts `bytes` more; false once the total has passed the limit.
  bool spend(std::uint64_t bytes) { return spent_.fetch_add(bytes, std::memory_order_relaxed) + bytes <= limit_; }
  bool exhausted() const { return spent_.load(std::memory_order_relaxed) > limit_; }
  std::uint64_t limit() const { return limit_; }

 private:
  std::uint64_t limit_;
  std::atomic<std::uint64_t> spent_{0};
};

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

  // Leaves checking the CRC-32 of the inflated bytes to the caller, so that
  // the thread that inflates need not compute it. True when the caller now
  // has to: it computes the CRC-32 of every byte read() gives and, once
  // read() has given 0, passes it to check_crc(). False when the stream (or
  // libzip) checks it as it reads. Called before the first read().
  bool leave_crc_check_to_caller();
  // The failure read() gives at the end of a damaged part if `crc` is not the
  // CRC-32 the archive states.
  Status check_crc(std::uint32_t crc) const;
  // Reads the compressed bytes of a raw-inflated part ahead on a thread of
  // its own, so that the thread calling read() only inflates. Called before
  // the first read().
  void read_compressed_ahead();

 private:
  friend class ZipPackage;
  ZipPartStream(zip_file* file, std::string name, std::uint64_t limit, InflateBudget& budget);
  // Inflates the raw deflate stream of `file_` (set up by enable_raw_inflate).
  Result<std::size_t> inflate_raw(char* out, std::size_t capacity);
  // Reads up to `capacity` of the entry's raw bytes from the archive.
  Result<std::size_t> read_compressed(char* out, std::size_t capacity);
  void enable_raw_inflate(std::uint32_t crc, std::uint64_t size);
  Status damaged(std::string_view reason) const;

  zip_file* file_;
  std::string name_;
  std::uint64_t limit_;
  InflateBudget& budget_;
  std::uint64_t total_ = 0;
  std::uint64_t stated_size_ = 0;
  // Raw inflating: the inflater, its input (read here, or ahead on a thread)
  // and the entry's stated CRC.
  std::unique_ptr<inflate_state> inflater_;
  std::unique_ptr<unsigned char[]> input_;
  std::unique_ptr<PrefetchingReader> input_ahead_;
  std::uint32_t stated_crc_ = 0;
  bool crc_checked_by_caller_ = false;
  bool input_ended_ = false;
  bool inflated_all_ = false;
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

  // The stored names of every entry, in no particular order.
  std::vector<std::string> part_names() const;
  // The first two entries, in the archive's order, whose names find() cannot
  // tell apart: one name stored twice, or names that differ only in letter
  // case or in '\' for '/'. None when every entry's name is its own.
  const std::optional<std::pair<std::string, std::string>>& name_clash() const { return name_clash_; }

  // Reads a whole (small) part into memory under the same limits.
  Result<std::string> read_part(const std::string& stored_name, std::uint64_t absolute_limit) const;

  // True once the parts read so far inflated past the package's budget
  // (256 times the file's size, at least 1 GiB): every further read fails.
  bool inflate_budget_spent() const { return budget_->exhausted(); }
  // The size of the package's file in bytes.
  std::uint64_t file_size() const { return file_size_; }
  // The failure every read gives once the budget is spent.
  Status inflate_budget_failure() const;

 private:
  ZipPackage(zip* archive, std::uint64_t file_size);
  zip* archive_;
  std::uint64_t file_size_;
  std::unique_ptr<InflateBudget> budget_;
  std::unordered_map<std::string, std::uint64_t> exact_;
  std::unordered_map<std::string, std::string> folded_;  // folded name -> stored name
  std::optional<std::pair<std::string, std::string>> name_clash_;
};

}  // namespace qv
