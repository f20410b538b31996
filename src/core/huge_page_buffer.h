// Working memory of a few megabytes that a reader fills over and over (its
// inflated blocks, for one). It is mapped on its own, aligned to 2 MiB and
// marked for transparent huge pages, so that touching it the first time
// takes one page fault per 2 MiB instead of one per 4 KiB: on virtual
// machines a fault costs tens of microseconds. Pages are only committed as
// they are touched.
#pragma once

#include <cstddef>

namespace qv {

class HugePageBuffer {
 public:
  HugePageBuffer() = default;
  // Maps `size` bytes; throws std::bad_alloc when the system has no room.
  explicit HugePageBuffer(std::size_t size);
  ~HugePageBuffer();
  HugePageBuffer(const HugePageBuffer&) = delete;
  HugePageBuffer& operator=(const HugePageBuffer&) = delete;
  HugePageBuffer(HugePageBuffer&& other) noexcept;
  HugePageBuffer& operator=(HugePageBuffer&& other) noexcept;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void release();
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // the mapping's length, rounded up to whole huge pages
};

}  // namespace qv
