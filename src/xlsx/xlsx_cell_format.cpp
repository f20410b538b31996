/*
 * Turns a cell's JSON style object into a CellFormatKey, then turns each distinct key into one
 * libxlsxwriter format. cell_format_key reads the full set of style properties.
 * xlsx_format_from_style reads only colours, bold and italic, and passes colours to a different
 * colour parser. CellFormatCache::format_for builds a format the first time it sees a key and
 * returns the same pointer for every later equal key, so the workbook does not collect one format
 * per cell.
 */
#include "xlsx/xlsx_cell_format.h"

#include <cmath>
#include <string_view>

#include "xlsx/xlsx_number_text.h"

namespace qv::xlsx {

namespace {

// Gives the style's value for `key` only when that value is a JSON string. A missing key, or a
// number, boolean or object under it, gives null, and callers treat it as absent.
const std::string* text_at(const nlohmann::json& style, const char* key) {
  const auto it = style.find(key);
  if (it == style.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

// Spreadsheet programs take point sizes from 1 to 409; anything else would
// make a workbook they refuse or repair.
std::optional<double> usable_point_size(double size) {
  // The isfinite test is needed because NaN compares false both ways and would pass the range
  // checks. For example, 12 is kept, while 0.5 or 500 leaves the size unset rather than clamped.
  if (!std::isfinite(size) || size < 1 || size > 409) return std::nullopt;
  return size;
}

// libxlsxwriter reads the colour 0x000000 as "no colour".
lxw_color_t writer_color(std::uint32_t rgb) { return rgb == 0 ? LXW_COLOR_BLACK : rgb; }

}  // namespace

std::optional<double> font_size_from_style_value(const nlohmann::json& value) {
  // A bare number is taken as it is; cell_format_key applies the point range afterwards.
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  while (text.ends_with("px")) text.remove_suffix(2);
  while (text.ends_with("pt")) text.remove_suffix(2);
  // No unit conversion is made, so "16px" and "16pt" both give 16 points.
  return parse_finite_number(text);
}

CellFormatKey cell_format_key(const nlohmann::json* style) {
  CellFormatKey key;
  // A null, non-object or empty style leaves every field of the key at its default.
  if (style == nullptr || !style->is_object() || style->empty()) return key;
  // A "transparent" background adds no fill; any other text goes to the colour parser.
  if (const auto* background = text_at(*style, "backgroundColor"); background && *background != "transparent") {
    key.background_rgb = rgb_from_color_text(*background);
  }
  if (const auto* color = text_at(*style, "color")) key.font_rgb = rgb_from_color_text(*color);
  // Bold and italic come only from the exact strings "bold" and "italic", so a weight text such as
  // "700" sets bold to false.
  if (const auto* weight = text_at(*style, "fontWeight")) key.bold = *weight == "bold";
  if (const auto* font_style = text_at(*style, "fontStyle")) key.italic = *font_style == "italic";
  if (const auto it = style->find("fontSize"); it != style->end()) {
    if (const auto size = font_size_from_style_value(*it)) key.font_size = usable_point_size(*size);
  }
  // An empty family name is ignored, so the writer's default font stays.
  if (const auto* family = text_at(*style, "fontFamily"); family && !family->empty()) key.font_name = *family;
  if (const auto* decoration = text_at(*style, "textDecoration")) key.underline = *decoration == "underline";
  // Only a JSON boolean counts here; the string "true" leaves strikethrough unset.
  if (const auto it = style->find("strikethrough"); it != style->end() && it->is_boolean()) {
    key.strikethrough = it->get<bool>();
  }
  // The presence of any of these keys turns on the border, whatever its value (even false or
  // null). format_for then sets a thin border on all four sides.
  key.thin_border = style->contains("border") || style->contains("borderTop") || style->contains("borderBottom");
  if (const auto* align = text_at(*style, "textAlign")) key.align = align_from_text(*align);
  return key;
}

// Unlike cell_format_key, this keeps a "transparent" background and does not stop at an empty
// object; every colour text goes to rgb_from_hex_number_text.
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

lxw_format* CellFormatCache::format_for(const CellFormatKey& key) {
  // A null format makes libxlsxwriter write the cell with its default format.
  if (key.is_plain()) return nullptr;
  // formats_ is keyed by the whole CellFormatKey, so a change in any one field produces a separate
  // format.
  if (const auto found = formats_.find(key); found != formats_.end()) return found->second;
  // The workbook owns the new format; the cache keeps only its pointer, which is valid while
  // workbook_ is open.
  lxw_format* format = workbook_add_format(workbook_);
  if (key.background_rgb) {
    // The fill colour shows only through a pattern, and for a solid pattern the foreground colour
    // is the cell's fill.
    format_set_pattern(format, LXW_PATTERN_SOLID);
    format_set_fg_color(format, writer_color(*key.background_rgb));
  }
  if (key.font_rgb) format_set_font_color(format, writer_color(*key.font_rgb));
  if (key.bold) format_set_bold(format);
  if (key.italic) format_set_italic(format);
  if (key.font_size) format_set_font_size(format, *key.font_size);
  if (key.font_name) format_set_font_name(format, key.font_name->c_str());
  if (key.underline) format_set_underline(format, LXW_UNDERLINE_SINGLE);
  if (key.strikethrough) format_set_font_strikeout(format);
  if (key.thin_border) format_set_border(format, LXW_BORDER_THIN);
  switch (key.align) {
    case HorizontalAlign::Left: format_set_align(format, LXW_ALIGN_LEFT); break;
    case HorizontalAlign::Center: format_set_align(format, LXW_ALIGN_CENTER); break;
    case HorizontalAlign::Right: format_set_align(format, LXW_ALIGN_RIGHT); break;
    // Unset leaves the horizontal alignment at the library's default.
    case HorizontalAlign::Unset: break;
  }
  // The format is stored only after every property is set, so later lookups always get a complete
  // format.
  formats_.emplace(key, format);
  return format;
}

}  // namespace qv::xlsx
