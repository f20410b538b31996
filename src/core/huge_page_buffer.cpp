/*
 * Owns one anonymous private mapping whose usable start is 2 MiB aligned: the constructor maps and
 * trims it, release() unmaps it, and moves hand the mapping over and leave the source empty, so
 * each mapping is unmapped once.
 */
#include "core/huge_page_buffer.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace qv {
namespace {

constexpr std::size_t kHugePage = 2u << 20;

}  // namespace

HugePageBuffer::HugePageBuffer(std::size_t size) {
  if (size == 0) return;
  // Rounds up to whole huge pages: 3 MiB becomes 4 MiB, while 2 MiB stays 2 MiB.
  const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  // Mapped with a huge page to spare, then trimmed to an aligned stretch.
  void* mapped = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<char*>(mapped);
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  // Skips to the next 2 MiB boundary; the outer modulo makes an already aligned start skip
  // nothing, and a start 1.5 MiB past a boundary skips 0.5 MiB.
  char* aligned = start + ((kHugePage - address % kHugePage) % kHugePage);
  if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
  char* end = aligned + rounded;
  // The part of the spare page not used at the front is unmapped at the back, so exactly `rounded`
  // bytes remain from `aligned`.
  if (start + rounded + kHugePage > end) ::munmap(end, static_cast<std::size_t>(start + rounded + kHugePage - end));
  // Only a hint: without transparent huge pages the memory works the same.
  ::madvise(aligned, rounded, MADV_HUGEPAGE);
  data_ = aligned;
  size_ = size;
  mapped_ = rounded;
}

HugePageBuffer::~HugePageBuffer() { release(); }

HugePageBuffer::HugePageBuffer(HugePageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

HugePageBuffer& HugePageBuffer::operator=(HugePageBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void HugePageBuffer::release() {
  // Unmaps the rounded length kept in mapped_, not the requested size.
  if (data_ != nullptr) ::munmap(data_, mapped_);
  data_ = nullptr;
  size_ = mapped_ = 0;
}

}  // namespace qv
