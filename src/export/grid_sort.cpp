#include "export/grid_sort.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace qv {

std::u16string grid_sort_key(std::string_view text) {
  std::u16string key;
  key.reserve(text.size());
  bool ascii = true;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      ascii = false;
      break;
    }
    key.push_back(static_cast<char16_t>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
  }
  if (ascii) return key;
  icu::UnicodeString lowered = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  lowered.toLower(icu::Locale::getRoot());
  return std::u16string(lowered.getBuffer(), static_cast<std::size_t>(lowered.length()));
}

void append_sort_component(std::u16string& combined, std::u16string_view key, bool descending) {
  // Ascending: units 0 and 1 are written as 1 0 and 1 1 and the component
  // ends with 0, below every unit written, so a shorter key comes first.
  // Descending: every unit is mirrored (0xFFFF - u), the mirrored 0xFFFE and
  // 0xFFFF are written as 0xFFFE 0 and 0xFFFE 1 and the component ends with
  // 0xFFFF, above every unit written, so a shorter key comes last.
  for (const char16_t unit : key) {
    if (!descending) {
      if (unit < 2) combined.push_back(1);
      combined.push_back(unit);
    } else {
      const auto mirrored = static_cast<char16_t>(0xFFFF - unit);
      if (mirrored >= 0xFFFE) {
        combined.push_back(0xFFFE);
        combined.push_back(static_cast<char16_t>(mirrored - 0xFFFE));
      } else {
        combined.push_back(mirrored);
      }
    }
  }
  combined.push_back(descending ? 0xFFFF : 0);
}

}  // namespace qv
