#include "export/hex_color.h"

namespace qv {
namespace {

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A two-byte pair read as an unsigned base-16 number: an optional "+" and
// then one or two hex digits.
std::optional<std::uint8_t> parse_pair(std::string_view pair) {
  if (!pair.empty() && pair.front() == '+') pair.remove_prefix(1);
  if (pair.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : pair) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

std::optional<RgbColor> parse_hex_color(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Six bytes, not six characters; a pair cut through a multi-byte character
  // holds a byte that is no hex digit and so gives no colour.
  if (text.size() != 6) return std::nullopt;
  const auto red = parse_pair(text.substr(0, 2));
  const auto green = parse_pair(text.substr(2, 2));
  const auto blue = parse_pair(text.substr(4, 2));
  if (!red || !green || !blue) return std::nullopt;
  return RgbColor{*red, *green, *blue};
}

}  // namespace qv
