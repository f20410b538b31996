// JSON text as a browser's JSON.stringify writes it may hold a lone UTF-16
// surrogate as an escape ("\ud83d" with no low half after it, or a low half
// alone), which is no character and which a strict parser refuses. This
// reads such text with every lone surrogate escape turned into "\ufffd",
// the replacement character, as a browser does when it writes the text as
// UTF-8; an escaped pair and everything else pass unchanged. The two
// escapes have the same length, so positions in the text stay as they were.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

namespace qv {

// An input iterator over the characters of [current, end) with lone
// surrogate escapes mended. Equal to any other at the end of the input.
template <typename Iterator>
class LoneSurrogateMender {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  LoneSurrogateMender() = default;
  LoneSurrogateMender(Iterator current, Iterator end) : current_(current), end_(end), at_end_(false) {}

  char operator*() {
    vet();
    return held_[at_];
  }
  LoneSurrogateMender& operator++() {
    vet();
    ++at_;
    --vetted_;
    return *this;
  }
  bool operator==(const LoneSurrogateMender& other) const { return at_end() == other.at_end(); }
  bool operator!=(const LoneSurrogateMender& other) const { return !(*this == other); }

 private:
  bool at_end() const { return at_end_ || (at_ >= held_.size() && current_ == end_); }

  // Holds at least `count` characters not yet handed out, where the input has them.
  void hold(std::size_t count) {
    if (held_.size() - at_ >= count) return;
    held_.erase(0, at_);
    at_ = 0;
    while (held_.size() - at_ < count && current_ != end_) {
      held_.push_back(*current_);
      ++current_;
    }
  }
  char held(std::size_t offset) const { return at_ + offset < held_.size() ? held_[at_ + offset] : '\0'; }

  // The value of the four hex digits from `offset` on, or -1.
  long hex_at(std::size_t offset) const {
    long value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = held(offset + i);
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return -1;
      value = value * 16 + digit;
    }
    return value;
  }
  static bool is_high(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
  static bool is_low(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

  // Makes sure the next character is vetted: looks at what starts there and
  // marks it (and what belongs to it) as ready to hand out.
  void vet() {
    if (vetted_ > 0) return;
    hold(1);
    const char c = held(0);
    vetted_ = 1;
    if (!in_text_) {
      in_text_ = c == '"';
      return;
    }
    if (c == '"') {
      in_text_ = false;
      return;
    }
    if (c != '\\') return;
    hold(2);
    vetted_ = 2;
    if (held(1) != 'u') return;
    hold(6);
    const long unit = hex_at(2);
    if (unit < 0) return;  // not an escape: the parser says so
    vetted_ = 6;
    if (is_high(unit)) {
      hold(12);
      if (held(6) == '\\' && held(7) == 'u' && is_low(hex_at(8))) {
        vetted_ = 12;
        return;
      }
    } else if (!is_low(unit)) {
      return;
    }
    held_.replace(at_ + 2, 4, "fffd");
  }

  Iterator current_{};
  Iterator end_{};
  bool at_end_ = true;    // a default-made iterator: the end
  std::string held_;      // characters read from the input and not yet handed out, from at_ on
  std::size_t at_ = 0;
  std::size_t vetted_ = 0;  // held characters from at_ on that may be handed out as they are
  bool in_text_ = false;    // inside a JSON string
};

}  // namespace qv
