// Cell formats of a new workbook, built from the page's CellStyle objects.
// Cells with equal styles share one format: the format is looked up by the
// properties it sets (CellFormatKey), so a sheet of a million cells in a few
// styles holds a few formats.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "xlsx/xlsx_style_values.h"

namespace qv::xlsx {

// The format properties one CellStyle sets; everything else stays at the
// workbook's defaults (Calibri 11, no fill, no border).
struct CellFormatKey {
  std::optional<std::uint32_t> background_rgb;  // 0xRRGGBB
  std::optional<std::uint32_t> font_rgb;
  bool bold = false;
  bool italic = false;
  std::optional<double> font_size;
  std::optional<std::string> font_name;
  bool underline = false;
  bool strikethrough = false;
  bool thin_border = false;  // all four sides
  HorizontalAlign align = HorizontalAlign::Unset;

  bool is_plain() const { return *this == CellFormatKey{}; }
  auto operator<=>(const CellFormatKey&) const = default;
  bool operator==(const CellFormatKey&) const = default;
};

// Reads a CellStyle object (null or any non-object gives the plain key):
// backgroundColor (a colour text, not "transparent"), color, fontWeight
// "bold", fontStyle "italic", fontSize (a number, or a text with trailing
// "px"/"pt" removed), fontFamily, textDecoration "underline", strikethrough
// true, any of border/borderTop/borderBottom (a thin box), textAlign.
// A font size that is not a usable point size (not between 1 and 409) sets none.
CellFormatKey cell_format_key(const nlohmann::json* style);

// The batch export's cell format from one style entry: backgroundColor and
// color by rgb_from_hex_number_text, fontWeight exactly "bold", fontStyle
// exactly "italic"; every other key, and any entry that is not an object,
// leaves the format plain.
CellFormatKey xlsx_format_from_style(const nlohmann::json* style);

// Font size from a fontSize value: a JSON number, or a text whose trailing
// "px" and then "pt" suffixes are removed and whose rest is a whole number text.
std::optional<double> font_size_from_style_value(const nlohmann::json& value);

}  // namespace qv::xlsx
