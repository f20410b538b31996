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

}  // namespace qv
