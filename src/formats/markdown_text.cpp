#include "formats/markdown_text.h"

#include <string_view>

namespace qv {
namespace {

void append_markdown_cell(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '|' || c == '\\' || c == '*' || c == '_' || c == '`' || c == '[' || c == ']') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '\n') {
      out += "<br>";
    } else if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "<br>";
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

void append_markdown_row(std::string& out, const std::vector<std::string>& cells) {
  out += "| ";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += " | ";
    append_markdown_cell(out, cells[i]);
  }
  out += " |\n";
}

void append_markdown_separator(std::string& out, std::size_t columns) {
  out += "| ";
  for (std::size_t i = 0; i < columns; ++i) {
    if (i > 0) out += " | ";
    out += "---";
  }
  out += " |\n";
}

}  // namespace qv
