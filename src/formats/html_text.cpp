/*
 * Supplies the fixed head of an exported HTML page and turns one cell's style object into an
 * inline CSS declaration string. build_cell_css checks each known key in turn and appends a
 * declaration only for values of the accepted kind.
 */
#include "formats/html_text.h"

#include <charconv>

namespace qv {

const std::string_view kHtmlPageHead =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head><meta charset=\"UTF-8\">\n"
    "<style>body{font-family:sans-serif;margin:20px;}h2{margin-top:24px;color:#1e293b;}"
    "table{border-collapse:collapse;width:100%;margin-bottom:20px;}"
    "td,th{border:1px solid #d1d5db;padding:6px 10px;font-size:12px;}"
    "th{background:#f3f4f6;font-weight:bold;}</style></head>\n"
    "<body>\n";

namespace {

// Shortest round-trip digits in positional notation: 12, 10.5, 0.0000001.
std::string plain_number_text(double value) {
  char buffer[400];
  // Fixed notation with no precision gives the shortest digits that read back as the same double;
  // 400 bytes hold even the longest fixed value.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

void append_text_declaration(std::string& css, const nlohmann::json& style, const char* key, const char* property) {
  auto found = style.find(key);
  if (found == style.end() || !found->is_string()) return;
  css += property;
  css.push_back(':');
  css += found->get_ref<const std::string&>();
  css.push_back(';');
}

}  // namespace

std::string build_cell_css(const nlohmann::json& style) {
  std::string css;
  // A style that is not an object, such as null, gives no CSS.
  if (!style.is_object()) return css;
  if (auto found = style.find("backgroundColor");
      found != style.end() && found->is_string() && found->get_ref<const std::string&>() != "transparent") {
    css += "background-color:" + found->get<std::string>() + ";";
  }
  append_text_declaration(css, style, "color", "color");
  append_text_declaration(css, style, "fontWeight", "font-weight");
  append_text_declaration(css, style, "fontStyle", "font-style");
  if (auto found = style.find("fontSize"); found != style.end()) {
    if (found->is_number()) {
      // A number becomes pixels: 14 gives font-size:14px; and 10.5 gives font-size:10.5px;, while
      // a string is used as it stands.
      css += "font-size:" + plain_number_text(found->get<double>()) + "px;";
    } else if (found->is_string()) {
      css += "font-size:" + found->get<std::string>() + ";";
    }
  }
  append_text_declaration(css, style, "fontFamily", "font-family");
  append_text_declaration(css, style, "textDecoration", "text-decoration");
  append_text_declaration(css, style, "textAlign", "text-align");
  // Only the presence of these keys counts, not their values.
  if (style.contains("border") || style.contains("borderTop") || style.contains("borderBottom")) {
    css += "border:1px solid #000;";
  }
  return css;
}

}  // namespace qv
