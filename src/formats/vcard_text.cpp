#include "formats/vcard_text.h"

#include <string_view>

namespace qv {
namespace {

void append_vcard_value(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == ',' || c == ';') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

void append_vcard(std::string& out, const std::vector<std::string>& cells) {
  if (cells.empty()) return;
  out += "BEGIN:VCARD\nVERSION:3.0\nFN:";
  append_vcard_value(out, cells[0]);
  out.push_back('\n');
  for (std::size_t i = 1; i < cells.size(); ++i) {
    out += "NOTE:Col";
    out += std::to_string(i);
    out += ": ";
    append_vcard_value(out, cells[i]);
    out.push_back('\n');
  }
  out += "END:VCARD\n";
}

}  // namespace qv
