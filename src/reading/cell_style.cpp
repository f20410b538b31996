/*
 * Turns a CellStyle into the page's object of CSS-like keys. It can write the object straight into
 * a text as JSON or build it as a nlohmann::json value. Both forms carry the same keys and values,
 * and each key appears only when its field is set.
 */
#include "reading/cell_style.h"

#include "core/json_writer.h"

namespace qv {

// Compares with a default-built style, so any set field makes it non-empty.
bool CellStyle::empty() const { return *this == CellStyle{}; }

void append_cell_style_json(std::string& out, const CellStyle& style) {
  // Keys are written in ascending byte order, the order every reader expects.
  out += '{';
  bool first = true;
  // Writes a comma before every key but the first, so an unset style gives exactly "{}".
  auto key = [&](std::string_view name) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, name);
    out += ':';
  };
  // The comma operator writes the key and then its value, only when the field is set.
  if (style.background_color) key("backgroundColor"), append_json_string(out, *style.background_color);
  // Any border becomes this one fixed CSS text.
  if (style.border) key("border"), append_json_string(out, "1px solid #000000");
  if (style.color) key("color"), append_json_string(out, *style.color);
  if (style.font_family) key("fontFamily"), append_json_string(out, *style.font_family);
  // The size is written as a bare number, not as a quoted string.
  if (style.font_size) key("fontSize"), out += shortest_double_text(*style.font_size);
  if (style.italic) key("fontStyle"), append_json_string(out, "italic");
  if (style.bold) key("fontWeight"), append_json_string(out, "bold");
  if (style.strikethrough) key("strikethrough"), out += "true";
  if (style.text_align) key("textAlign"), append_json_string(out, *style.text_align);
  if (style.underline) key("textDecoration"), append_json_string(out, "underline");
  out += '}';
}

std::string cell_style_json_text(const CellStyle& style) {
  std::string out;
  append_cell_style_json(out, style);
  return out;
}

nlohmann::json cell_style_json_value(const CellStyle& style) {
  // Starting from object() makes an empty style give {} instead of JSON null.
  nlohmann::json object = nlohmann::json::object();
  if (style.background_color) object["backgroundColor"] = *style.background_color;
  if (style.border) object["border"] = "1px solid #000000";
  if (style.color) object["color"] = *style.color;
  if (style.font_family) object["fontFamily"] = *style.font_family;
  if (style.font_size) object["fontSize"] = *style.font_size;
  if (style.italic) object["fontStyle"] = "italic";
  if (style.bold) object["fontWeight"] = "bold";
  if (style.strikethrough) object["strikethrough"] = true;
  if (style.text_align) object["textAlign"] = *style.text_align;
  if (style.underline) object["textDecoration"] = "underline";
  return object;
}

}  // namespace qv
