#include "xlsx/xlsx_limits.h"

namespace qv::xlsx {

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char byte : utf8) {
    const auto b = static_cast<unsigned char>(byte);
    if ((b & 0xC0) != 0x80) ++units;  // every character starts with one non-continuation byte
    if (b >= 0xF0) ++units;           // four-byte characters need a surrogate pair
  }
  return units;
}

}  // namespace qv::xlsx
