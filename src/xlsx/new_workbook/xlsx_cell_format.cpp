/*
 * Turns a page's style object into a CellFormatKey. Only values of the expected JSON type are
 * read, so a missing or mistyped key leaves its property at the key's default. cell_format_key
 * reads the full set of properties. xlsx_format_from_style reads only colours given as hex number
 * texts, bold and italic.
 */
#include "xlsx/new_workbook/xlsx_cell_format.h"

#include <cmath>
#include <string_view>

#include "xlsx/xlsx_number_text.h"

namespace qv::xlsx {

namespace {

const std::string* text_at(const nlohmann::json& style, const char* key) {
  const auto it = style.find(key);
  if (it == style.end() || !it->is_string()) return nullptr;
  // The pointer points into `style`, so it is valid only while that JSON lives. It is nullptr when
  // the key is absent or its value is not a string.
  return it->get_ptr<const std::string*>();
}

// Spreadsheet programs take point sizes from 1 to 409; anything else would
// make a workbook they refuse or repair.
std::optional<double> usable_point_size(double size) {
  if (!std::isfinite(size) || size < 1 || size > 409) return std::nullopt;
  return size;
}

}  // namespace

std::optional<double> font_size_from_style_value(const nlohmann::json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  while (text.ends_with("px")) text.remove_suffix(2);
  while (text.ends_with("pt")) text.remove_suffix(2);
  return parse_finite_number(text);
}

CellFormatKey cell_format_key(const nlohmann::json* style) {
  CellFormatKey key;
  if (style == nullptr || !style->is_object() || style->empty()) return key;
  // "transparent" leaves the background unset, the same as having no fill.
  if (const auto* background = text_at(*style, "backgroundColor"); background && *background != "transparent") {
    key.background_rgb = rgb_from_color_text(*background);
  }
  if (const auto* color = text_at(*style, "color")) key.font_rgb = rgb_from_color_text(*color);
  if (const auto* weight = text_at(*style, "fontWeight")) key.bold = *weight == "bold";
  if (const auto* font_style = text_at(*style, "fontStyle")) key.italic = *font_style == "italic";
  if (const auto it = style->find("fontSize"); it != style->end()) {
    // A size that parses but lies outside 1 to 409, such as 500, resets font_size to empty rather
    // than keeping it.
    if (const auto size = font_size_from_style_value(*it)) key.font_size = usable_point_size(*size);
  }
  if (const auto* family = text_at(*style, "fontFamily"); family && !family->empty()) key.font_name = *family;
  if (const auto* decoration = text_at(*style, "textDecoration")) key.underline = *decoration == "underline";
  if (const auto it = style->find("strikethrough"); it != style->end() && it->is_boolean()) {
    key.strikethrough = it->get<bool>();
  }
  // Only the presence of these keys counts, so even "border": null gives the thin box.
  key.thin_border = style->contains("border") || style->contains("borderTop") || style->contains("borderBottom");
  if (const auto* align = text_at(*style, "textAlign")) key.align = align_from_text(*align);
  return key;
}

CellFormatKey xlsx_format_from_style(const nlohmann::json* style) {
  CellFormatKey key;
  if (style == nullptr || !style->is_object()) return key;
  if (const auto* background = text_at(*style, "backgroundColor")) {
    key.background_rgb = rgb_from_hex_number_text(*background);
  }
  if (const auto* color = text_at(*style, "color")) key.font_rgb = rgb_from_hex_number_text(*color);
  if (const auto* weight = text_at(*style, "fontWeight")) key.bold = *weight == "bold";
  if (const auto* font_style = text_at(*style, "fontStyle")) key.italic = *font_style == "italic";
  return key;
}

}  // namespace qv::xlsx
