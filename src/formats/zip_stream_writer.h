// A zip archive written front to back into a byte sink, for packages whose
// largest member is produced piece by piece: nothing of a member is held
// beyond the compressor's window. Members are stored (sizes known up front)
// or deflated as they are written (sizes in a data descriptor after the
// data); the central directory follows the last member. Sizes and offsets
// past 4 GiB get the zip64 fields.
//
//   ZipStreamWriter zip(sink);
//   zip.add_stored("mimetype", "...");
//   zip.begin_deflated("content.xml"); zip.write(piece); ... zip.end_member();
//   zip.begin_joined("sheet.xml"); zip.write_joined(deflated_piece); ... zip.end_member();
//   zip.finish();
//
// A joined member is deflated elsewhere, in pieces (deflate_piece.h): the
// writer only copies the pieces' bytes and closes the stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "formats/deflate_piece.h"

namespace qv {

class ZipStreamWriter {
 public:
  // Receives the archive's bytes in order; a failure stops the writer.
  using ByteSink = std::function<Status(std::string_view bytes)>;

  explicit ZipStreamWriter(ByteSink sink);
  ~ZipStreamWriter();
  ZipStreamWriter(const ZipStreamWriter&) = delete;
  ZipStreamWriter& operator=(const ZipStreamWriter&) = delete;

  // A whole member, uncompressed.
  Status add_stored(std::string_view name, std::string_view bytes);
  // A whole member, deflated.
  Status add_deflated(std::string_view name, std::string_view bytes);

  // A deflated member written in pieces: begin, write any number of times, end.
  Status begin_deflated(std::string_view name);
  Status write(std::string_view bytes);
  Status end_member();

  // A deflated member made of pieces deflated elsewhere (deflate_piece.h):
  // begin, then the pieces in order, then end_member(). write_joined_bytes
  // and add_joined_content split a piece for a caller that holds its bytes
  // in parts (spooled to a file): the bytes in order, in any parts, and the
  // CRC and length of what they inflate to.
  Status begin_joined(std::string_view name);
  Status write_joined(const DeflatedPiece& piece);
  Status write_joined_bytes(std::string_view deflated);
  void add_joined_content(std::uint32_t crc, std::uint64_t size);

  // The central directory; the archive is complete afterwards.
  Status finish();

  // Failure texts name the compressor's problem: "deflate failed" and the like.
 private:
  struct Member {
    std::string name;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
  };
  struct Deflater;

  Status emit(std::string_view bytes);
  Status write_local_header(const Member& member);
  // Writes the local header of a deflated member whose sizes follow its data.
  Status open_deflated_member(std::string_view name);
  Status deflate_pending(bool finish);

  ByteSink sink_;
  std::uint64_t written_ = 0;
  std::vector<Member> members_;
  bool member_open_ = false;
  bool member_joined_ = false;  // the open member is a joined one
  std::unique_ptr<Deflater> deflater_;
  std::string out_;  // compressed bytes on their way to the sink
  std::uint16_t dos_time_ = 0, dos_date_ = 0;
};

}  // namespace qv
