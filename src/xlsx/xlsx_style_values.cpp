/*
 * Turns the page's style texts into the values the XLSX writers use: a parsed colour packed as
 * 0xRRGGBB, a bare hex number checked digit by digit against FFFFFF, and an alignment word.
 */
#include "xlsx/xlsx_style_values.h"

#include "export/hex_color.h"

namespace qv::xlsx {

std::optional<std::uint32_t> rgb_from_color_text(std::string_view text) {
  const auto color = parse_hex_color(text);
  if (!color) return std::nullopt;
  return (std::uint32_t{color->red} << 16) | (std::uint32_t{color->green} << 8) | color->blue;
}

std::optional<std::uint32_t> rgb_from_hex_number_text(std::string_view text) {
  // The prefixes are taken in this order only, so "#+ff" passes while "+#ff" fails at its '#'.
  if (text.starts_with('#')) text.remove_prefix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
    // Each digit multiplies the value by 16, so "1000000" is refused at its seventh digit while
    // "0000fff" passes.
    if (value > 0xFFFFFF) return std::nullopt;  // the value only grows from here
  }
  return value;
}

HorizontalAlign align_from_text(std::string_view text) {
  if (text == "right") return HorizontalAlign::Right;
  if (text == "center") return HorizontalAlign::Center;
  return HorizontalAlign::Left;
}

}  // namespace qv::xlsx
