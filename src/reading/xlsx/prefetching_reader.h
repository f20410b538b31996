// Inflates a part on a helper thread while the caller parses what came
// before, so that inflating and parsing a large worksheet overlap. The
// CRC-32 of a raw-inflated part is computed here, on the caller's thread, as
// blocks are handed over: the helper's thread only inflates.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/huge_page_buffer.h"
#include "core/result.h"
#include "reading/xlsx/zip_package.h"

namespace qv {

class PrefetchingReader {
 public:
  static constexpr std::size_t kBlockSize = 1 << 20;
  static constexpr std::size_t kBlocks = 4;
  // Blocks held by the caller are made up for by new ones, up to this many in all.
  static constexpr std::size_t kMaxBlocks = kBlocks + 8;

  explicit PrefetchingReader(ZipPartStream& stream);
  // Stops the helper thread, whether or not the part was read to its end.
  ~PrefetchingReader();
  PrefetchingReader(const PrefetchingReader&) = delete;
  PrefetchingReader& operator=(const PrefetchingReader&) = delete;

  // The next block of inflated bytes (size 0 at the end of the part), valid
  // until the next call; or the stream's failure.
  Result<std::pair<const char*, std::size_t>> next();
  // Keeps the block next() returned last readable until the handle goes
  // (which must be before the reader goes); null once there are too many
  // blocks for the reader to make up for this one.
  std::shared_ptr<const void> hold();

 private:
  struct Block {
    char* data = nullptr;  // a stretch of memory_
    std::size_t size = 0;
  };
  void run();

  ZipPartStream& stream_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> filled_;
  HugePageBuffer memory_;  // room for kMaxBlocks blocks, touched as blocks come into use
  std::vector<char*> empty_;
  Block current_;
  std::size_t blocks_ = kBlocks;  // in all, held ones included
  std::size_t held_ = 0;
  bool finished_ = false;  // the helper reached the end or failed
  bool stopping_ = false;
  Status failure_;
  bool checks_crc_ = false;  // the stream left its CRC check to this reader
  std::uint32_t crc_ = 0;    // of the blocks handed over so far
  std::thread helper_;
};

}  // namespace qv
