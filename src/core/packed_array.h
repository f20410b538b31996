// A growing array of plain values (bytes, offsets, indexes) in one block of
// memory that grows and shrinks without being copied: a large block is kept
// in pages of its own, which the system moves to a larger range as it grows.
// So a buffer of tens of megabytes never stands twice in memory while it
// grows (as a std::vector's would, old beside new), and its pages go back to
// the system when it is freed, whatever the allocator keeps for reuse.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace qv {

namespace packed_block {
// A block of `capacity` bytes holding `used` bytes, grown to at least
// `needed` bytes (the new capacity is stored back); throws std::bad_alloc.
void* grow(void* block, std::size_t used, std::size_t& capacity, std::size_t needed);
// The block cut to `used` bytes (the new capacity is stored back).
void* shrink(void* block, std::size_t used, std::size_t& capacity);
void release(void* block, std::size_t capacity);
}  // namespace packed_block

template <typename T>
class PackedArray {
  static_assert(std::is_trivially_copyable_v<T>, "PackedArray holds plain values only");

 public:
  PackedArray() = default;
  PackedArray(const PackedArray& other) { append(other.data_, other.size_); }
  PackedArray(PackedArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
        capacity_bytes_(std::exchange(other.capacity_bytes_, 0)) {}
  PackedArray& operator=(PackedArray other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_bytes_, other.capacity_bytes_);
    return *this;
  }
  ~PackedArray() { packed_block::release(data_, capacity_bytes_); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* data() const { return data_; }
  const T& operator[](std::size_t i) const { return data_[i]; }

  void push_back(T value) {
    if ((size_ + 1) * sizeof(T) > capacity_bytes_) grow_to(size_ + 1);
    data_[size_++] = value;
  }
  void append(const T* values, std::size_t count) {
    if (count == 0) return;
    if ((size_ + count) * sizeof(T) > capacity_bytes_) grow_to(size_ + count);
    std::memcpy(data_ + size_, values, count * sizeof(T));
    size_ += count;
  }
  void shrink_to_fit() { data_ = static_cast<T*>(packed_block::shrink(data_, size_ * sizeof(T), capacity_bytes_)); }

  friend bool operator==(const PackedArray& a, const PackedArray& b) {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_ * sizeof(T)) == 0);
  }

 private:
  void grow_to(std::size_t needed) {
    data_ = static_cast<T*>(packed_block::grow(data_, size_ * sizeof(T), capacity_bytes_, needed * sizeof(T)));
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_bytes_ = 0;
};

}  // namespace qv
