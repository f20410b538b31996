// An append-only byte log of a sheet's cells, kept in memory up to a limit
// and spilled to an unnamed temporary file past it, so that a sheet can be
// scanned whole (its used range known) before its rows are handed out,
// without holding a large sheet in memory. A spilled log is written to its
// file by a thread of its own, so writing costs the caller a copy only.
// Once finished, any stretch of it can be read back, from several threads at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/huge_page_buffer.h"
#include "core/result.h"
#include "core/temporary_file.h"
#include "core/helper_threads.h"

namespace qv {

class CellLog {
 public:
  // Kept small: a log that grows in memory touches fresh pages, which costs
  // more than handing the same bytes to the file's writer thread.
  static constexpr std::size_t kMemoryLimit = 1u << 20;

  explicit CellLog(std::size_t memory_limit = kMemoryLimit) : memory_limit_(std::max<std::size_t>(memory_limit, 1)) {}
  CellLog(const CellLog&) = delete;
  CellLog& operator=(const CellLog&) = delete;

  // Appends bytes; a failure to spill is remembered and reported by finish().
  void put(const void* data, std::size_t size) {
    if (size == 0) return;
    if (current_->size + size <= current_->capacity) {
      std::memcpy(current_->data + current_->size, data, size);
      current_->size += size;
      return;
    }
    put_slow(data, size);
  }
  // Ends writing; a spilled log gives its memory back.
  Status finish();

  bool spilled() const { return spilled_; }
  // Bytes written in all.
  std::uint64_t size() const { return spilled_bytes_ + current_->size; }
  // The whole log when it never spilled.
  std::string_view memory() const { return std::string_view(memory_.data, memory_.size); }

  // Reads bytes [offset, offset + size) of a finished log into `out`.
  Status read_at(std::uint64_t offset, std::size_t size, std::string& out) const;

 private:
  // Bytes gathered for the file, written by the writer thread once given.
  struct Block {
    char* data = nullptr;
    std::size_t size = 0, capacity = 0;
    Status written;
    bool done = true;
  };
  static constexpr std::size_t kBlockSize = 4u << 20;
  static constexpr std::size_t kBlocks = 3;

  void put_slow(const void* data, std::size_t size);
  // Gives the current block to the writer and moves to the next free one.
  void write_current();
  void wait(Block& block);

  std::size_t memory_limit_;
  std::unique_ptr<char[]> memory_bytes_;
  Block memory_;  // in memory_bytes_; grows to the limit; once spilled, written out and dropped
  // The blocks' bytes, taken once the log spills. Huge pages: the first
  // touch of fresh memory costs a page fault per page.
  HugePageBuffer block_bytes_;
  Block blocks_[kBlocks];
  std::size_t next_block_ = 0;
  Block* current_ = &memory_;
  TemporaryFile file_;
  bool spilled_ = false;
  std::uint64_t spilled_bytes_ = 0;  // given to the writer
  bool write_failed_ = false;        // the writer's own
  Status failure_;
  std::unique_ptr<HelperThreads<Block>> writer_;  // stopped before the blocks go
};

}  // namespace qv
