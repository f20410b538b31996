// Reads a stream ahead on a helper thread while the caller works on what
// came before: a large part is inflated while the caller parses it, and its
// compressed bytes are read from the file while the helper inflates. The
// CRC-32 of a raw-inflated part is computed here, on the caller's thread, as
// blocks are handed over: the inflating thread only inflates.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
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
  // Fills up to `capacity` bytes; 0 at the end.
  using ReadFunction = std::function<Result<std::size_t>(char* out, std::size_t capacity)>;

  // Inflates `stream` ahead in 1 MiB blocks.
  explicit PrefetchingReader(ZipPartStream& stream);
  // Reads ahead what `read` gives, into `blocks` blocks of `block_size` bytes.
  PrefetchingReader(ReadFunction read, std::size_t block_size, std::size_t blocks);
  // Stops the helper thread, whether or not the stream was read to its end.
  ~PrefetchingReader();
  PrefetchingReader(const PrefetchingReader&) = delete;
  PrefetchingReader& operator=(const PrefetchingReader&) = delete;

  // The next block of bytes (size 0 at the end of the stream), valid until
  // the next call; or the stream's failure.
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
  PrefetchingReader(ReadFunction read, std::size_t block_size, std::size_t blocks, std::size_t max_blocks,
                    ZipPartStream* crc_checked);
  void run();
  bool can_grow() const { return blocks_ - held_ < min_blocks_ && blocks_ < max_blocks_; }
  bool room_to_fill() const { return !empty_.empty() || can_grow(); }

  ReadFunction read_;
  ZipPartStream* crc_checked_;  // the stream whose CRC check this reader took on, if any
  const std::size_t block_size_;
  const std::size_t min_blocks_;  // not held by the caller
  const std::size_t max_blocks_;  // in all: blocks held by the caller are made up for up to this many
  // Waking a thread costs tens of microseconds on a virtual machine, so a
  // waiting side is woken once two blocks are there for it (or when the
  // other side is about to wait itself, or at the end), not for every block.
  std::mutex mutex_;
  std::condition_variable filled_or_done_, room_or_stop_;  // waited on by the caller, by the helper
  bool caller_waits_ = false, helper_waits_ = false;
  std::deque<Block> filled_;
  HugePageBuffer memory_;  // room for max_blocks_ blocks, touched as blocks come into use
  std::vector<char*> empty_;
  Block current_;
  std::size_t blocks_;  // in all, held ones included
  std::size_t held_ = 0;
  bool finished_ = false;  // the helper reached the end or failed
  bool stopping_ = false;
  Status failure_;
  std::uint32_t crc_ = 0;  // of the blocks handed over so far
  std::thread helper_;
};

}  // namespace qv
