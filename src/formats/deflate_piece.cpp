#include "formats/deflate_piece.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>

namespace qv {

PieceDeflater::PieceDeflater() : level_buffer_(ISAL_DEF_LVL1_DEFAULT) {}

Status PieceDeflater::deflate(std::string_view input, DeflatedPiece& out) {
  out.length_ = 0;
  out.size = input.size();
  out.crc = 0;
  // ISA-L's fastest level, as for every deflated member we write. The gzip
  // wrapper without its header has the compressor keep the input's CRC-32
  // as it takes the input in; its trailer would come only with the end of
  // the stream, which a piece never has, so the bytes are raw deflate.
  // Zeroed first: the compressor's init leaves some of its state (masks,
  // buffers) as the memory held them.
  isal_zstream stream{};
  isal_deflate_init(&stream);
  stream.level = 1;
  stream.level_buf = level_buffer_.data();
  stream.level_buf_size = static_cast<std::uint32_t>(level_buffer_.size());
  stream.gzip_flag = IGZIP_GZIP_NO_HDR;
  stream.flush = SYNC_FLUSH;
  stream.end_of_stream = 0;
  // Deflate never grows data by more than a few bytes per 64 KiB block.
  std::string& buffer = out.buffer_;
  if (buffer.size() < input.size() + input.size() / 1000 + 1024) buffer.resize(input.size() + input.size() / 1000 + 1024);
  std::size_t written = 0;
  std::string_view rest = input;
  for (;;) {
    const auto part = static_cast<std::uint32_t>(std::min<std::size_t>(rest.size(), 1u << 30));
    stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(rest.data()));
    stream.avail_in = part;
    for (;;) {
      if (buffer.size() - written < 1024) buffer.resize(buffer.size() * 2 + 1024);
      stream.next_out = reinterpret_cast<std::uint8_t*>(buffer.data() + written);
      const auto room = static_cast<std::uint32_t>(std::min<std::size_t>(buffer.size() - written, 1u << 30));
      stream.avail_out = room;
      if (isal_deflate(&stream) != COMP_OK) return Status::failure("deflate failed: stream error");
      written += room - stream.avail_out;
      // All input taken and the flush written out: the compressor leaves
      // room in its output then.
      if (stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    rest.remove_prefix(part);
    if (rest.empty()) break;
  }
  out.length_ = written;
  out.crc = stream.internal_state.crc;
  return Status::ok();
}

std::uint32_t crc32_of_joined(std::uint32_t first, std::uint32_t second, std::uint64_t second_size) {
  return static_cast<std::uint32_t>(crc32_combine64(first, second, static_cast<z_off64_t>(second_size)));
}

}  // namespace qv
