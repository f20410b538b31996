#include "xlsx/xlsx_cell_text.h"

#include <cstdio>

#include "core/utf8.h"

namespace qv::xlsx {

namespace {

void append_escape(std::string& out, unsigned code) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "_x%04X_", code);
  out += escape;
}

// True when `text` holds "_xHHHH_" at `at` (any letter case in the digits).
bool escape_at(std::string_view text, std::size_t at) {
  if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') return false;
  for (std::size_t k = 2; k < 6; ++k) {
    if (hex_digit_value(text[at + k]) < 0) return false;
  }
  return true;
}

}  // namespace

std::string ooxml_cell_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n') {
      append_escape(out, byte);
    } else if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      append_escape(out, 0xFFFE | (static_cast<unsigned char>(text[i + 2]) & 1));
      i += 2;
    } else if (byte == '_' && escape_at(text, i)) {
      append_escape(out, '_');
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace qv::xlsx
