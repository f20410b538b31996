#include "formats/markup_text.h"

#include <unicode/utf8.h>

namespace qv {

void append_markup_text(std::string& out, std::string_view text, MarkupEscapes escapes) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::int32_t length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::uint8_t byte = bytes[offset];
    if (byte < 0x80) {
      ++offset;
      switch (byte) {
        case '&': out.append(escapes.ampersand ? "&amp;" : "&"); break;
        case '<': out.append(escapes.angles ? "&lt;" : "<"); break;
        case '>': out.append(escapes.angles ? "&gt;" : ">"); break;
        case '"': out.append(escapes.quote ? "&quot;" : "\""); break;
        // A parser turns a bare CR (and CR LF) into LF; the reference keeps it.
        case '\r': out.append("&#13;"); break;
        default:
          if (byte >= 0x20 || byte == '\t' || byte == '\n') out.push_back(static_cast<char>(byte));
      }
      continue;
    }
    const std::int32_t start = offset;
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0) {
      out.append("\xEF\xBF\xBD");
    } else if (c != 0xFFFE && c != 0xFFFF) {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
  }
}

}  // namespace qv
