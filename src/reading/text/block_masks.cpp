/*
 * Provides an SSE2 form of the block masks, the line-break count and the ASCII test. AVX2 and
 * AVX-512 forms of the masks are chosen at run time, and a byte-wise form covers the tails and
 * builds without SSE2. The first time block_masks is called, it takes the first entry of
 * block_mask_forms, the widest form this processor runs, and keeps it for every later call. Tests
 * can run each listed form against the byte-wise one. Every form sets bit i for byte i of the
 * 64-byte block.
 */
#include "reading/text/block_masks.h"


#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace qv {
namespace {

// The set bits of a word (no population-count instruction is assumed).
[[maybe_unused]] inline unsigned bit_count(std::uint64_t x) {
  // Counts bits in place: first in pairs, then nibbles, then bytes. The multiply then sums the
  // eight byte counts into the top byte, which the shift brings down. For example, 0xFF gives 8.
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<unsigned>((x * 0x0101010101010101ULL) >> 56);
}

// Byte-wise forms, for the tail of a block scan and for machines without SSE2.
// A CR, and an LF not right after a CR, each end one line.
std::uint64_t count_line_breaks_bytewise(const char* p, const char* end, bool& after_cr) {
  std::uint64_t count = 0;
  bool previous_cr = after_cr;
  for (; p != end; ++p) {
    // "\r\n" counts once, at its CR, while "\r\r" and "\n\n" each count twice. Because after_cr
    // carries across calls, a CR ending one stretch and an LF starting the next count once.
    if (*p == '\r') ++count;
    else if (*p == '\n' && !previous_cr) ++count;
    previous_cr = *p == '\r';
  }
  after_cr = previous_cr;
  return count;
}

BlockMasks block_masks_bytewise(const char* block, char delimiter) {
  BlockMasks masks;
  for (int i = 0; i < 64; ++i) {
    const char c = block[i];
    // The shift uses a 64-bit one, so bits up to 63 can be set.
    if (c == '"') masks.quotes |= std::uint64_t{1} << i;
    if (c == delimiter || c == '\r' || c == '\n') masks.separators |= std::uint64_t{1} << i;
    if (c == '\r' || c == '\n') masks.line_ends |= std::uint64_t{1} << i;
  }
  return masks;
}

bool is_ascii_bytewise(const char* p, const char* end) {
  for (; p != end; ++p)
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  return true;
}

}  // namespace

#if defined(__SSE2__)

namespace {

// One bit per byte of the 16 bytes at `p` equal to `c`.
inline std::uint64_t equal_bits(__m128i bytes, __m128i c) {
  // The 16-bit movemask result is widened to 64 bits so the caller can shift it by up to 48
  // places.
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, c)));
}

BlockMasks block_masks_sse2(const char* block, char delimiter) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i delim = _mm_set1_epi8(delimiter);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  BlockMasks masks;
  // Four unaligned 16-byte loads cover the block, so `block` needs no alignment.
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const __m128i line_ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
    // A delimiter equal to CR or LF just sets a bit that is already set.
    const __m128i separators = _mm_or_si128(line_ends, _mm_cmpeq_epi8(bytes, delim));
    masks.quotes |= equal_bits(bytes, quote) << (16 * i);
    masks.separators |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(separators)))
                        << (16 * i);
    masks.line_ends |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(line_ends)))
                       << (16 * i);
  }
  return masks;
}

// The same with 32-byte and 64-byte compares, where the processor has them.
__attribute__((target("avx2"))) BlockMasks block_masks_avx2(const char* block, char delimiter) {
  // The target attribute lets this compile without AVX2 enabled for the whole build.
  // block_mask_forms lists it only when the processor reports AVX2.
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i delim = _mm256_set1_epi8(delimiter);
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  BlockMasks masks;
  for (int i = 0; i < 2; ++i) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * i));
    const __m256i line_ends = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, cr), _mm256_cmpeq_epi8(bytes, lf));
    const __m256i separators = _mm256_or_si256(line_ends, _mm256_cmpeq_epi8(bytes, delim));
    const std::uint32_t quotes = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, quote)));
    masks.quotes |= static_cast<std::uint64_t>(quotes) << (32 * i);
    masks.separators |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(separators)))
                        << (32 * i);
    masks.line_ends |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(line_ends)))
                       << (32 * i);
  }
  return masks;
}

__attribute__((target("avx512f,avx512bw"))) BlockMasks block_masks_avx512(const char* block, char delimiter) {
  const __m512i bytes = _mm512_loadu_si512(block);
  BlockMasks masks;
  // AVX-512BW compares give the 64-bit mask directly, so no movemask is needed.
  masks.quotes = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('"'));
  masks.line_ends =
      _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r')) | _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
  masks.separators = masks.line_ends | _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(delimiter));
  return masks;
}

}  // namespace

std::vector<BlockMaskForm> block_mask_forms() {
  // Sets up the processor feature data that __builtin_cpu_supports reads.
  __builtin_cpu_init();
  std::vector<BlockMaskForm> forms;
  if (__builtin_cpu_supports("avx512bw")) forms.push_back(block_masks_avx512);
  if (__builtin_cpu_supports("avx2")) forms.push_back(block_masks_avx2);
  // This branch is built only when __SSE2__ is defined, so the SSE2 form can always be listed.
  forms.push_back(block_masks_sse2);
  forms.push_back(block_masks_bytewise);
  return forms;
}

std::uint64_t count_line_breaks(const char* begin, const char* end, bool& after_cr) {
  std::uint64_t count = 0;
  const char* p = begin;
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  // Bit 0 stands for "the byte before this block was a CR", so an LF at the block's start is not
  // counted a second time.
  std::uint64_t carry = after_cr ? 1 : 0;  // a CR just before the current block
  for (; end - p >= 64; p += 64) {
    std::uint64_t crs = 0, lfs = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      crs |= equal_bits(bytes, cr) << (16 * i);
      lfs |= equal_bits(bytes, lf) << (16 * i);
    }
    // `crs << 1` marks each byte right after a CR inside the block. For example, with "\r\n" at
    // bytes 10 and 11, bit 11 is cleared, so the pair counts once through its CR.
    const std::uint64_t lone_lfs = lfs & ~((crs << 1) | carry);
    count += static_cast<std::uint64_t>(bit_count(crs) + bit_count(lone_lfs));
    // Bit 63 is the block's last byte; it becomes the next block's carry.
    carry = crs >> 63;
  }
  after_cr = carry != 0;
  // The tail, under 64 bytes, is counted byte-wise, and after_cr continues from the last block's
  // carry.
  return count + count_line_breaks_bytewise(p, end, after_cr);
}

bool is_ascii(const char* begin, const char* end) {
  const char* p = begin;
  __m128i high = _mm_setzero_si128();
  // ORing every 16-byte chunk keeps any byte's high bit, which movemask then collects; the tail
  // under 16 bytes is checked byte-wise.
  for (; end - p >= 16; p += 16) high = _mm_or_si128(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  if (_mm_movemask_epi8(high) != 0) return false;
  return is_ascii_bytewise(p, end);
}

#else  // the portable form, a byte at a time

// Without SSE2 the byte-wise form is the only one.
std::vector<BlockMaskForm> block_mask_forms() { return {block_masks_bytewise}; }

std::uint64_t count_line_breaks(const char* begin, const char* end, bool& after_cr) {
  return count_line_breaks_bytewise(begin, end, after_cr);
}

bool is_ascii(const char* begin, const char* end) { return is_ascii_bytewise(begin, end); }

#endif

BlockMasks block_masks(const char* block, char delimiter) {
  // As a function-local static, it is set up once, on first use, even when several threads call at
  // once.
  static const BlockMaskForm chosen = block_mask_forms().front();
  return chosen(block, delimiter);
}

}  // namespace qv
