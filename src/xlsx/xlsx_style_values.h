// Values of the page's CellStyle keys as both XLSX writers read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::xlsx {

enum class HorizontalAlign : std::uint8_t { Unset, Left, Center, Right };

// A colour text ("#1e293b") as 0xRRGGBB, or nothing when it is no colour.
std::optional<std::uint32_t> rgb_from_color_text(std::string_view text);

// The batch export's colour rule: an optional "#", an optional "+", then one
// or more hex digits whose number is at most FFFFFF ("#fff" is 000FFF, short
// forms are not expanded). Anything else is no colour.
std::optional<std::uint32_t> rgb_from_hex_number_text(std::string_view text);

// textAlign: "right" and "center" as they are, any other text left.
HorizontalAlign align_from_text(std::string_view text);

}  // namespace qv::xlsx
