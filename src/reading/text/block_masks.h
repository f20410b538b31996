// Finds the bytes that give delimited text its structure 64 bytes at a time:
// a block of 64 bytes becomes bit masks, bit i standing for byte i, so that a
// reader jumps from one quote or separator to the next instead of looking at
// every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

struct BlockMasks {
  std::uint64_t quotes = 0;      // '"'
  std::uint64_t separators = 0;  // the delimiter, CR or LF
  std::uint64_t line_ends = 0;   // CR or LF
};

// The masks of the 64 bytes at `block` (all 64 are read), computed with the
// widest compares this processor has.
BlockMasks block_masks(const char* block, char delimiter);

// Every form of block_masks this processor can run, widest first, the
// byte-wise one last (the first is the one block_masks uses).
using BlockMaskForm = BlockMasks (*)(const char* block, char delimiter);
std::vector<BlockMaskForm> block_mask_forms();

// The line breaks in [begin, end): each CR, each LF, and a CR LF pair once.
// `after_cr` tells whether the byte before `begin` was a CR and is left
// telling whether the last byte was.
std::uint64_t count_line_breaks(const char* begin, const char* end, bool& after_cr);

// Finds the quotes and separators of the bytes [base, base + size) in
// order, computing the masks of one 64-byte block at a time. The 64 bytes
// after base + size must be readable (their marks are ignored).
class MarkFinder {
 public:
  static constexpr std::size_t kBlock = 64;

  MarkFinder() = default;
  MarkFinder(const char* base, std::size_t size, char delimiter) : base_(base), size_(size), delimiter_(delimiter) {}

  // The first quote (or separator) at or after `from`; base + size when none.
  const char* next_quote(const char* from) { return next<kQuotes>(from); }
  const char* next_separator(const char* from) { return next<kSeparators>(from); }
  const char* next_line_end(const char* from) { return next<kLineEnds>(from); }

 private:
  enum Mark { kQuotes, kSeparators, kLineEnds };
  template <Mark kMark>
  const char* next(const char* from) {
    const std::size_t offset = static_cast<std::size_t>(from - base_);
    if (offset >= size_) return base_ + size_;
    std::size_t index = offset / kBlock;
    std::uint64_t bits = marks<kMark>(index) & (~std::uint64_t{0} << (offset % kBlock));
    while (bits == 0) {
      ++index;
      if (index * kBlock >= size_) return base_ + size_;
      bits = marks<kMark>(index);
    }
    const std::size_t hit = index * kBlock + static_cast<std::size_t>(__builtin_ctzll(bits));
    return base_ + (hit < size_ ? hit : size_);
  }
  template <Mark kMark>
  std::uint64_t marks(std::size_t index) {
    if (index != index_) {
      masks_ = block_masks(base_ + index * kBlock, delimiter_);
      index_ = index;
    }
    return kMark == kQuotes ? masks_.quotes : kMark == kSeparators ? masks_.separators : masks_.line_ends;
  }

  const char* base_ = nullptr;
  std::size_t size_ = 0;
  char delimiter_ = ',';
  std::size_t index_ = SIZE_MAX;  // the block whose masks are in masks_
  BlockMasks masks_;
};

// True when no byte of [begin, end) has its high bit set.
bool is_ascii(const char* begin, const char* end);

}  // namespace qv
