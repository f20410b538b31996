#include "formats/ordered_deflate.h"

#include <algorithm>
#include <utility>

namespace qv {
namespace {

// A piece's parts joined on the worker, so that the compressor always sees
// a piece's bytes whole (its output may depend on how its input is split).
void deflate_piece(std::vector<std::string_view> views, std::string& joined, PieceDeflater& deflater,
                   DeflatedPiece& deflated, Status& status) {
  std::string_view input;
  if (views.size() == 1) {
    input = views.front();
  } else {
    joined.clear();
    for (const std::string_view view : views) joined.append(view);
    input = joined;
  }
  status = deflater.deflate(input, deflated);
}

}  // namespace

void OrderedDeflate::Piece::clear() {
  for (const Part& part : parts) part.text->release();
  parts.clear();
  size = 0;
  deflated.clear();
  status = Status::ok();
}

OrderedDeflate::OrderedDeflate(std::size_t workers, std::size_t piece_bytes, Deliver deliver)
    : piece_bytes_(std::max<std::size_t>(piece_bytes, 1)),
      deliver_(std::move(deliver)),
      pieces_(
          workers,
          [](Piece& piece) {
            std::vector<std::string_view> views;
            views.reserve(piece.parts.size());
            for (const Part& part : piece.parts) views.push_back(std::string_view(part.text->bytes).substr(part.at, part.size));
            deflate_piece(std::move(views), piece.joined, piece.deflater, piece.deflated, piece.status);
          },
          [this](Piece& piece) { return piece.status ? deliver_(piece.deflated) : piece.status; }) {}

OrderedDeflate::~OrderedDeflate() = default;

OrderedDeflate::Text& OrderedDeflate::free_text() {
  if (!free_texts_.empty()) {
    Text* text = free_texts_.back();
    free_texts_.pop_back();
    return *text;
  }
  Text& text = *texts_.emplace_back(std::make_unique<Text>());
  text.free = &free_texts_;
  return text;
}

Status OrderedDeflate::write(std::string_view bytes) {
  if (bytes.empty()) return Status::ok();  // a free text is taken only for bytes to hold
  Text& text = free_text();
  text.bytes.assign(bytes);
  return add(text);
}

Status OrderedDeflate::write_owned(std::string& bytes) {
  if (bytes.empty()) return Status::ok();
  Text& text = free_text();
  text.bytes.swap(bytes);
  bytes.clear();
  return add(text);
}

Status OrderedDeflate::add(Text& text) {
  // Held while it is cut, so that a piece of it delivered meanwhile does
  // not free it.
  ++text.users;
  Status status;
  for (std::size_t at = 0; status && at < text.bytes.size();) {
    Piece& piece = pieces_.filling();
    const std::size_t taken = std::min(text.bytes.size() - at, piece_bytes_ - piece.size);
    piece.parts.push_back(Part{&text, at, taken});
    ++text.users;
    piece.size += taken;
    at += taken;
    if (piece.size == piece_bytes_) status = pieces_.submit();
  }
  text.release();
  return status;
}

Status OrderedDeflate::finish() {
  if (pieces_.filling().size > 0) {
    if (Status submitted = pieces_.submit(); !submitted) return submitted;
  }
  return pieces_.finish();
}

}  // namespace qv
