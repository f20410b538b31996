#include "shell/staged_bytes.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace qv {

// An argument's pieces, given out in order and let go as they are read.
class StagedBytes::HeldPieces : public ByteStream {
 public:
  void add(std::vector<std::uint8_t> piece) { pieces_.push_back(std::move(piece)); }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    std::size_t count = 0;
    while (count < out.size() && !pieces_.empty()) {
      std::vector<std::uint8_t>& front = pieces_.front();
      const std::size_t take = std::min(out.size() - count, front.size() - at_);
      std::memcpy(out.data() + count, front.data() + at_, take);
      count += take;
      at_ += take;
      if (at_ == front.size()) {
        pieces_.pop_front();
        at_ = 0;
      }
    }
    return Result<std::size_t>(count);
  }

 private:
  std::deque<std::vector<std::uint8_t>> pieces_;
  std::size_t at_ = 0;  // read of the first piece
};

namespace {

// The bytes of a text whose characters all lie from U+0000 to U+00FF (in
// UTF-8 one byte below 0x80, or 0xC2 or 0xC3 and one more); none otherwise.
std::optional<std::vector<std::uint8_t>> bytes_of_characters(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      bytes.push_back(lead);
      continue;
    }
    if ((lead != 0xC2 && lead != 0xC3) || i + 1 == text.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(text[++i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(((lead & 0x03) << 6) | (next & 0x3F)));
  }
  return bytes;
}

}  // namespace

void StagedBytes::add_piece(std::uint64_t page, double call_id, const std::string& key, std::string_view piece) {
  Call& call = calls_[page];
  if (call.id != call_id) call = Call{call_id, false, {}};
  if (call.spoiled) return;
  std::optional<std::vector<std::uint8_t>> bytes = bytes_of_characters(piece);
  if (!bytes) {
    call.spoiled = true;
    call.arguments.clear();
    return;
  }
  std::shared_ptr<HeldPieces>& held = call.arguments[key];
  if (!held) held = std::make_shared<HeldPieces>();
  held->add(std::move(*bytes));
}

std::optional<HandedBytes> StagedBytes::take(std::uint64_t page, double call_id) {
  const auto found = calls_.find(page);
  if (found == calls_.end()) return HandedBytes();
  Call call = std::move(found->second);
  calls_.erase(found);
  if (call.id != call_id) return HandedBytes();  // pieces of another call, which never came
  if (call.spoiled) return std::nullopt;
  HandedBytes handed;
  for (auto& [key, held] : call.arguments) handed.emplace_back(key, std::move(held));
  return handed;
}

}  // namespace qv
