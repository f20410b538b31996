// Bytes deflated in pieces on several threads: the stream inflates back to
// the bytes given, cut into the same pieces whatever the number of workers
// and however the bytes were handed over.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "formats/ordered_deflate.h"

namespace qv {
namespace {

// Raw inflate of the joined pieces, closed with an empty final block.
std::string inflate_raw(std::string stream) {
  stream += std::string("\x03\x00", 2);
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::string out(1 << 16, '\0');
  std::string inflated;
  z.next_in = reinterpret_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    result = inflate(&z, Z_NO_FLUSH);
    inflated.append(out.data(), out.size() - z.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  inflateEnd(&z);
  return inflated;
}

struct Deflated {
  std::string stream;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::vector<std::uint64_t> pieces;  // the length of each piece's input
};

// `text` given in parts of the sizes in `splits` (cycled), every other part
// copied and the others handed over.
Deflated deflate_in_parts(const std::string& text, std::size_t workers, std::size_t piece_bytes,
                          const std::vector<std::size_t>& splits) {
  Deflated out;
  OrderedDeflate deflate(workers, piece_bytes, [&out](const DeflatedPiece& piece) {
    out.stream.append(piece.bytes());
    out.pieces.push_back(piece.size);
    out.crc = crc32_of_joined(out.crc, piece.crc, piece.size);
    out.size += piece.size;
    return Status::ok();
  });
  std::string owned;
  for (std::size_t at = 0, k = 0; at < text.size(); ++k) {
    const std::size_t part = std::min(splits[k % splits.size()], text.size() - at);
    if (k % 2 == 0) {
      EXPECT_TRUE(deflate.write(std::string_view(text).substr(at, part)));
    } else {
      owned.assign(text, at, part);
      EXPECT_TRUE(deflate.write_owned(owned));
      EXPECT_TRUE(owned.empty());
    }
    at += part;
  }
  EXPECT_TRUE(deflate.finish());
  return out;
}

TEST(OrderedDeflate, PiecesCutByTheirBytesAloneGiveOneStream) {
  std::string text;
  for (int i = 0; i < 700; ++i) text += "<row r=\"" + std::to_string(i) + "\"><c>" + std::to_string(i * 7 % 13) + "</c></row>";
  for (const std::size_t piece_bytes : {std::size_t{13}, std::size_t{331}, std::size_t{1} << 20}) {
    const Deflated one = deflate_in_parts(text, 0, piece_bytes, {text.size()});
    EXPECT_EQ(inflate_raw(one.stream), text) << piece_bytes;
    EXPECT_EQ(one.size, text.size());
    EXPECT_EQ(one.crc, crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    for (const std::size_t workers : {1, 3, 8}) {
      for (const std::vector<std::size_t>& splits :
           std::vector<std::vector<std::size_t>>{{1}, {5, 9999, 3}, {piece_bytes}, {piece_bytes + 1, 2}}) {
        const Deflated many = deflate_in_parts(text, workers, piece_bytes, splits);
        // The same cuts; the compressor may rarely encode a piece otherwise
        // (see deflate_piece.h), so the stream is compared by what it holds.
        EXPECT_EQ(many.pieces, one.pieces) << piece_bytes << " bytes a piece, " << workers << " workers";
        EXPECT_EQ(inflate_raw(many.stream), text) << piece_bytes << " bytes a piece, " << workers << " workers";
        EXPECT_EQ(many.crc, one.crc);
      }
    }
  }
}

TEST(OrderedDeflate, ADeliveryThatFailsStopsTheRest) {
  int delivered = 0;
  OrderedDeflate deflate(3, 10, [&delivered](const DeflatedPiece&) {
    return ++delivered == 2 ? Status::failure("disk full") : Status::ok();
  });
  Status status;
  for (int i = 0; i < 100 && status; ++i) status = deflate.write("0123456789");
  if (status) status = deflate.finish();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.message(), "disk full");
  EXPECT_EQ(delivered, 2);
}

}  // namespace
}  // namespace qv
