/*
 * Collects already-deflated pieces in a temporary file while tracking their combined CRC-32 and
 * inflated length. It then writes one zip member whose head and tail are deflated around the
 * spooled bytes, which are copied unchanged.
 */
#include "formats/deflate_spool.h"

#include <string>

namespace qv {
namespace {

// The spooled body is copied into the package in parts of this size.
constexpr std::size_t kCopyBytes = std::size_t{1} << 20;

}  // namespace

Status DeflateSpool::add(const DeflatedPiece& piece) {
  auto appended = file_.append(piece.bytes());
  if (!appended) return appended.status();
  spooled_bytes_ += piece.bytes().size();
  // crc_ starts at 0, the CRC of nothing, so combining it with the first piece yields that piece's
  // own CRC.
  crc_ = crc32_of_joined(crc_, piece.crc, piece.size);
  size_ += piece.size;
  return Status::ok();
}

Status DeflateSpool::write_member(ZipStreamWriter& zip, std::string_view name, std::string_view head,
                                  std::string_view tail, PieceDeflater& deflater) {
  DeflatedPiece piece;
  Status status = zip.begin_joined(name);
  if (status) status = deflater.deflate(head, piece);
  if (status) status = zip.write_joined(piece);
  std::string copied(kCopyBytes, '\0');
  for (std::uint64_t at = 0; status && at < spooled_bytes_;) {
    auto read = file_.read_at(at, copied.data(), copied.size());
    if (!read) return read.status();
    // A zero-byte read before the spooled size is reached would otherwise loop forever.
    if (read.value() == 0) return Status::failure(short_read_text_);
    status = zip.write_joined_bytes(std::string_view(copied.data(), read.value()));
    at += read.value();
  }
  // The copied body bypasses the writer's own deflate, so its CRC and length are added here.
  zip.add_joined_content(crc_, size_);
  if (status) status = deflater.deflate(tail, piece);
  if (status) status = zip.write_joined(piece);
  if (status) status = zip.end_member();
  return status;
}

}  // namespace qv
