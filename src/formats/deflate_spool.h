// The deflated body of one zip member, kept in an unnamed temporary file
// until the member's head can be written: a part whose first bytes depend on
// everything after them (a worksheet's dimension and column widths, a table's
// column count) is written with its head and tail deflated around the body,
// which is copied from the file as it was spooled. Memory stays bounded
// however large the body grows.
//
//   DeflateSpool body(short_read_text);
//   body.add(piece); ...                        // deflated pieces, in order
//   body.write_member(zip, "content.xml", head, tail, deflater);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/temporary_file.h"
#include "formats/deflate_piece.h"
#include "formats/zip_stream_writer.h"

namespace qv {

class DeflateSpool {
 public:
  // `short_read_text`: the failure when the file gives back less than was
  // spooled into it.
  explicit DeflateSpool(std::string_view short_read_text) : short_read_text_(short_read_text) {}

  // Appends a piece (deflate_piece.h); fails with the file's I/O error text.
  Status add(const DeflatedPiece& piece);

  // Writes the member `name` to `zip`: `head` and `tail` deflated by
  // `deflater` around the spooled body, as one deflate stream. The spool is
  // spent afterwards.
  Status write_member(ZipStreamWriter& zip, std::string_view name, std::string_view head, std::string_view tail,
                      PieceDeflater& deflater);

 private:
  std::string short_read_text_;
  TemporaryFile file_;
  std::uint64_t spooled_bytes_ = 0;
  // CRC-32 and length of what the spooled pieces inflate to.
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace qv
