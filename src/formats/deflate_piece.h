// Raw deflate of one piece of a larger member, compressed on its own so that
// pieces can be compressed by several threads at once and joined in order:
// each piece starts from an empty history and ends on a byte boundary with a
// sync flush, never with the final block, so the pieces one after another
// form one deflate stream once ZipStreamWriter closes it (the way parallel
// gzip tools join their blocks). A piece's output depends only on its input,
// with one exception seen and not explained: on a busy machine, about one
// small piece in tens of thousands deflated to another valid encoding of the
// same bytes (the compressor's stream and level buffer are fresh for every
// piece; the input's alignment and the bytes after it made no difference).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace qv {

struct DeflatedPiece {
  std::uint32_t crc = 0;   // CRC-32 of the input
  std::uint64_t size = 0;  // length of the input

  // The raw deflate bytes, not final.
  std::string_view bytes() const { return std::string_view(buffer_.data(), length_); }

  void clear() {
    length_ = 0;
    crc = 0;
    size = 0;
  }

 private:
  friend class PieceDeflater;
  std::string buffer_;  // only grows, so a piece that is refilled writes into memory it has
  std::size_t length_ = 0;
};

class PieceDeflater {
 public:
  PieceDeflater();
  // Compresses `input` into `out` (replacing what it held). Fails only when
  // the compressor reports an error ("deflate failed: ...").
  Status deflate(std::string_view input, DeflatedPiece& out);

 private:
  std::vector<std::uint8_t> level_buffer_;
};

// The CRC-32 of two pieces one after the other, from each piece's CRC and
// the second one's length.
std::uint32_t crc32_of_joined(std::uint32_t first, std::uint32_t second, std::uint64_t second_size);

}  // namespace qv
