/*
 * Keeps appended bytes in one growing memory block up to the limit, then spills: that block, and
 * after it three fixed blocks used in turn within one huge-page buffer, go to a single writer
 * thread that appends them to the temporary file. The caller fills one block while the writer
 * drains the others, and waits on a block before reusing it. finish() waits for every block and
 * returns the first write failure; read_at then serves bytes from memory or from the file.
 */
#include "reading/xlsx/cell_log.h"

#include <cerrno>

#include "reading/reader_texts.h"

namespace qv {

void CellLog::wait(Block& block) {
  writer_->wait(block);
  // Keeps only the first failure: a later failed block does not replace it.
  if (!block.written && failure_) failure_ = block.written;
}

void CellLog::write_current() {
  spilled_bytes_ += current_->size;
  writer_->give(*current_);
  Block& next = blocks_[next_block_];
  next_block_ = (next_block_ + 1) % kBlocks;
  wait(next);
  if (next.data == nullptr) {
    if (block_bytes_.data() == nullptr) block_bytes_ = HugePageBuffer(kBlocks * kBlockSize);
    // Each block is its own slice of the shared buffer: blocks_[2] starts 8 MiB in.
    next.data = block_bytes_.data() + (&next - blocks_) * kBlockSize;
    next.capacity = kBlockSize;
  }
  next.size = 0;
  if (memory_.data != nullptr && current_ != &memory_) {
    // The bytes that were kept in memory went to the file first.
    wait(memory_);
    memory_ = Block{};
    memory_bytes_.reset();
  }
  current_ = &next;
}

void CellLog::put_slow(const void* data, std::size_t size) {
  // Example: an empty log given 100 bytes grows to 64 KiB, never past the limit.
  if (!spilled() && memory_.size + size <= memory_limit_) {
    // Grows by doubling up to the limit, so small sheets stay small.
    std::size_t capacity = std::max<std::size_t>(memory_.capacity * 2, 64 * 1024);
    while (capacity < memory_.size + size) capacity *= 2;
    capacity = std::min(capacity, memory_limit_);
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (memory_.size > 0) std::memcpy(grown.get(), memory_.data, memory_.size);
    memory_bytes_ = std::move(grown);
    memory_.data = memory_bytes_.get();
    memory_.capacity = capacity;
    put(data, size);
    return;
  }
  if (!spilled()) {
    spilled_ = true;
    writer_ = std::make_unique<HelperThreads<Block>>(1, [this](Block& block) {
      // After a failure nothing more is written: the log is not read then.
      if (block.size == 0 || write_failed_) return;
      block.written = file_.append(std::string_view(block.data, block.size)).status();
      write_failed_ = !block.written;
    });
  }
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // On the first spill current_ is still the memory block, so it is handed to the writer even
    // when not full, keeping file order.
    if (current_->size == current_->capacity || current_ == &memory_) write_current();
    const std::size_t take = std::min(size, current_->capacity - current_->size);
    std::memcpy(current_->data + current_->size, bytes, take);
    current_->size += take;
    bytes += take;
    size -= take;
  }
}

Status CellLog::finish() {
  if (writer_) {
    spilled_bytes_ += current_->size;
    writer_->give(*current_);
    current_ = &memory_;
    // Waiting on the memory block and every block ensures the writer is idle before their memory
    // is freed.
    wait(memory_);
    for (Block& block : blocks_) {
      wait(block);
      block = Block{};
    }
    memory_ = Block{};
    writer_.reset();
    memory_bytes_.reset();
    block_bytes_ = HugePageBuffer();
  }
  return failure_;
}

Status CellLog::read_at(std::uint64_t offset, std::size_t size, std::string& out) const {
  out.resize(size);
  if (!spilled()) {
    if (offset > memory_.size || size > memory_.size - offset) return Status::failure(reader_texts::workbook_io_error(EIO));
    std::memcpy(out.data(), memory_.data + offset, size);
    return Status::ok();
  }
  std::size_t got = 0;
  while (got < size) {
    auto read = file_.read_at(offset + got, out.data() + got, size - got);
    if (!read) return read.status();
    // A read of zero bytes means the file is shorter than asked, so the loop stops instead of
    // spinning.
    if (read.value() == 0) return Status::failure(reader_texts::workbook_io_error(EIO));
    got += read.value();
  }
  return Status::ok();
}

}  // namespace qv
