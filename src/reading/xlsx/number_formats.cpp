/*
 * Decides whether a number format shows a date or a time, either from its built-in id or by
 * scanning its format code left to right, skipping literal and bracketed runs, until a date or
 * time letter settles it.
 */
#include "reading/xlsx/number_formats.h"

namespace qv {

bool is_builtin_date_format(std::uint32_t id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool is_date_format_code(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    switch (c) {
      case '"': {
        const std::size_t close = code.find('"', i + 1);
        // An unclosed quote makes the rest literal text, so `0 "d` is not a date.
        if (close == std::string_view::npos) return false;
        i = close;
        break;
      }
      case '\\':
      case '_':
      case '*':
        // For `\d` or `_)` this jumps over the escaped character; at the code's end it steps past
        // the size and the loop stops.
        ++i;  // the next character is literal (or padding)
        break;
      case '[': {
        const std::size_t close = code.find(']', i + 1);
        if (close == std::string_view::npos) return false;
        const std::string_view inside = code.substr(i + 1, close - i - 1);
        // [h], [hh], [mm], [ss]: elapsed time.
        if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) return true;
        i = close;
        break;
      }
      // The first letter found outside literals decides: "mm:ss" returns true at the first m,
      // while "0.00" reaches the end and returns false.
      case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y':
      case 'h': case 'H': case 's': case 'S':
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace qv
