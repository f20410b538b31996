// Reads "#rrggbb" colour texts of cell styles.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

struct RgbColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const RgbColor&) const = default;
};

// Leading "#" characters (any number) are dropped; the rest must be three
// base-16 pairs (each an optional "+" then hex digits). Anything else: nothing.
std::optional<RgbColor> parse_hex_color(std::string_view text);

}  // namespace qv
