// The style of one workbook cell, in the CSS-like terms the page uses.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qv {

struct CellStyle {
  std::optional<std::string> background_color;  // "#RRGGBB"
  bool border = false;                          // any side drawn: "1px solid #000000"
  std::optional<std::string> color;             // "#RRGGBB"
  std::optional<std::string> font_family;
  std::optional<double> font_size;              // points, > 0 and finite
  bool italic = false;
  bool bold = false;
  bool strikethrough = false;
  std::optional<std::string> text_align;        // "center" or "right"
  bool underline = false;

  bool empty() const;
  bool operator==(const CellStyle&) const = default;
};

// The CellStyle object as compact JSON text, keys in ascending byte order
// (backgroundColor, border, color, fontFamily, fontSize, fontStyle,
// fontWeight, strikethrough, textAlign, textDecoration); "{}" when empty.
std::string cell_style_json_text(const CellStyle& style);
void append_cell_style_json(std::string& out, const CellStyle& style);

// The same object as a JSON value.
nlohmann::json cell_style_json_value(const CellStyle& style);

}  // namespace qv
