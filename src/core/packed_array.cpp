#include "core/packed_array.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace qv::packed_block {

namespace {

// Blocks from this size on have pages of their own; smaller ones come from
// the allocator, where copying them as they grow costs little.
constexpr std::size_t kOwnPagesFrom = std::size_t{1} << 20;

std::size_t page_rounded(std::size_t bytes) {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

bool has_own_pages(std::size_t capacity) { return capacity >= kOwnPagesFrom; }

}  // namespace

void* grow(void* block, std::size_t used, std::size_t& capacity, std::size_t needed) {
  std::size_t grown = capacity < 64 ? 64 : capacity;
  while (grown < needed) grown *= 2;
  if (!has_own_pages(grown)) {
    void* moved = std::realloc(block, grown);
    if (moved == nullptr) throw std::bad_alloc();
    capacity = grown;
    return moved;
  }
  grown = page_rounded(grown);
  void* moved = nullptr;
  if (has_own_pages(capacity)) {
    moved = mremap(block, capacity, grown, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
  } else {
    moved = mmap(nullptr, grown, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    if (used != 0) std::memcpy(moved, block, used);
    std::free(block);
  }
  capacity = grown;
  return moved;
}

void* shrink(void* block, std::size_t used, std::size_t& capacity) {
  if (!has_own_pages(capacity)) return block;  // small: left as it is
  const std::size_t kept = page_rounded(used);
  if (kept == capacity) return block;
  if (!has_own_pages(kept)) {
    // Small now: back to the allocator, so that the block's kind follows its capacity.
    void* small = used == 0 ? nullptr : std::malloc(used);
    if (used != 0 && small == nullptr) return block;
    if (used != 0) std::memcpy(small, block, used);
    munmap(block, capacity);
    capacity = used;
    return small;
  }
  // Shrinking in place never moves the block.
  if (mremap(block, capacity, kept, 0) == MAP_FAILED) return block;
  capacity = kept;
  return block;
}

void release(void* block, std::size_t capacity) {
  if (block == nullptr) return;
  if (has_own_pages(capacity)) {
    munmap(block, capacity);
  } else {
    std::free(block);
  }
}

}  // namespace qv::packed_block
