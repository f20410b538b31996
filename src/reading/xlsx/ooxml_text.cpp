#include "reading/xlsx/ooxml_text.h"

namespace qv {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

void append_unescaped_ooxml_text(std::string& out, std::string_view text) {
  std::size_t i = 0;
  for (;;) {
    const std::size_t at = text.find("_x", i);
    if (at == std::string_view::npos || at + 7 > text.size()) break;
    unsigned code = 0;
    bool valid = text[at + 6] == '_';
    for (std::size_t k = 0; valid && k < 4; ++k) {
      const int digit = hex_value(text[at + 2 + k]);
      if (digit < 0) valid = false;
      else code = code * 16 + static_cast<unsigned>(digit);
    }
    if (valid && (code >= 0xD800 && code <= 0xDFFF)) valid = false;  // a lone surrogate stays as written
    if (!valid) {
      out.append(text.substr(i, at + 1 - i));
      i = at + 1;
      continue;
    }
    out.append(text.substr(i, at - i));
    append_utf8(out, code);
    i = at + 7;
  }
  out.append(text.substr(i));
}

}  // namespace qv
