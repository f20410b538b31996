#include "xlsx/new_workbook/xlsx_column_widths.h"

#include <algorithm>

namespace qv::xlsx {

namespace {

constexpr double kDefaultFontSize = 11;
constexpr double kBoldWidening = 1.1;
// The widest column a worksheet takes is 255 characters. A width is stored
// with 5 pixels of padding added (at 7 pixels a character), so the widest
// fitted width is 5/7 of a character less: it is stored as 255.
constexpr double kMaxWidth = 255.0 - 5.0 / 7.0;

bool is_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

double text_display_width(std::string_view utf8) {
  double widest = 0;
  double line = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      ++i;
      if (lead == '\n') {
        widest = std::max(widest, line);
        line = 0;
      } else if (lead != '\r') {
        line += 1;
      }
      continue;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t code = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    line += is_wide(code) ? 2 : 1;
    i += length;
  }
  return std::max(widest, line);
}

double font_width_scale(double font_size, bool bold) {
  const double scale = font_size / kDefaultFontSize;
  return bold ? scale * kBoldWidening : scale;
}

double fitted_column_width(double characters) { return std::min(kMaxWidth, characters + 1.5); }

}  // namespace qv::xlsx
