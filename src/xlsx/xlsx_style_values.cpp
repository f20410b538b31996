#include "xlsx/xlsx_style_values.h"

#include "export/hex_color.h"

namespace qv::xlsx {

std::optional<std::uint32_t> rgb_from_color_text(std::string_view text) {
  const auto color = parse_hex_color(text);
  if (!color) return std::nullopt;
  return (std::uint32_t{color->red} << 16) | (std::uint32_t{color->green} << 8) | color->blue;
}

HorizontalAlign align_from_text(std::string_view text) {
  if (text == "right") return HorizontalAlign::Right;
  if (text == "center") return HorizontalAlign::Center;
  return HorizontalAlign::Left;
}

}  // namespace qv::xlsx
