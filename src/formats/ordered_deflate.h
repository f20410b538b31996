// Bytes of one zip member, given in order, deflated by several threads in
// pieces and handed back deflated in the same order. A piece is cut by its
// byte count alone (every piece but the last holds exactly `piece_bytes`),
// so the deflated bytes depend only on the bytes given, never on how they
// were given (in what parts, from which thread) or on the number of workers.
//
//   OrderedDeflate deflate(workers, 1 << 20, [&](const DeflatedPiece& piece) { return spool.add(piece); });
//   deflate.write(xml); ...             // copies
//   deflate.write_owned(block_xml); ... // takes the text over, gives back an empty one to refill
//   deflate.finish();
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_pieces.h"
#include "core/result.h"
#include "formats/deflate_piece.h"

namespace qv {

class OrderedDeflate {
 public:
  // Receives each deflated piece on the caller's thread, in order.
  using Deliver = std::function<Status(const DeflatedPiece& piece)>;

  // With no workers, the caller's thread deflates each piece when it fills.
  OrderedDeflate(std::size_t workers, std::size_t piece_bytes, Deliver deliver);
  ~OrderedDeflate();
  OrderedDeflate(const OrderedDeflate&) = delete;
  OrderedDeflate& operator=(const OrderedDeflate&) = delete;

  // Copies `bytes` into the pieces. The first failure (the compressor's or
  // the delivery's) is answered from then on.
  Status write(std::string_view bytes);
  // The same for the bytes of `text`, which are taken over rather than
  // copied on this thread; `text` is left empty, holding the memory of a
  // text given earlier and deflated since.
  Status write_owned(std::string& text);
  // Deflates and delivers every piece, the last (short) one included.
  Status finish();

 private:
  // A text given over, lent to the pieces that hold part of it; free again
  // once none does (the count and the free list change on the caller's
  // thread only).
  struct Text {
    std::string bytes;
    std::size_t users = 0;
    std::vector<Text*>* free = nullptr;

    void release() {
      if (--users == 0) free->push_back(this);
    }
  };
  struct Part {
    Text* text;
    std::size_t at;
    std::size_t size;
  };
  struct Piece {
    std::vector<Part> parts;
    std::size_t size = 0;
    std::string joined;  // the parts one after another, when there are several
    DeflatedPiece deflated;
    Status status;
    PieceDeflater deflater;  // kept when the piece is refilled

    void clear();
  };

  Text& free_text();
  Status add(Text& text);

  std::size_t piece_bytes_;
  Deliver deliver_;
  std::vector<std::unique_ptr<Text>> texts_;
  std::vector<Text*> free_texts_;
  OrderedPieces<Piece> pieces_;  // last: its workers stop before the rest goes
};

}  // namespace qv
