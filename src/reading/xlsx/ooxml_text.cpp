/*
 * Decodes "_xHHHH_" escapes while copying text, passing every malformed or surrogate escape
 * through unchanged.
 */
#include "reading/xlsx/ooxml_text.h"

#include "core/utf8.h"

namespace qv {

void append_unescaped_ooxml_text(std::string& out, std::string_view text) {
  std::size_t i = 0;
  for (;;) {
    const std::size_t at = text.find("_x", i);
    // An escape needs seven characters from its "_x"; a shorter tail is copied as is.
    if (at == std::string_view::npos || at + 7 > text.size()) break;
    unsigned code = 0;
    bool valid = text[at + 6] == '_';
    for (std::size_t k = 0; valid && k < 4; ++k) {
      const int digit = hex_digit_value(text[at + 2 + k]);
      if (digit < 0) valid = false;
      else code = code * 16 + static_cast<unsigned>(digit);
    }
    if (valid && (code >= 0xD800 && code <= 0xDFFF)) valid = false;  // a lone surrogate stays as written
    if (!valid) {
      // Only the underscore is copied so the scan can resume there: "_x_x0041_" becomes "_xA".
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
