#include "formats/markup_text.h"

#include <unicode/utf8.h>

#include "formats/text_runs.h"

namespace qv {

namespace {

// Controls but TAB and LF, the escaped characters, and every byte of a
// character past ASCII (checked as UTF-8).
constexpr std::array<bool, 256> markup_plain_bytes() {
  std::array<bool, 256> plain = plain_bytes("&<>\"\r", true);
  for (std::size_t b = 0; b < 0x20; ++b) plain[b] = b == '\t' || b == '\n';
  return plain;
}
constexpr std::array<bool, 256> kPlainMarkupBytes = markup_plain_bytes();

}  // namespace

void append_markup_text(std::string& out, std::string_view text, MarkupEscapes escapes) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::int32_t length = static_cast<std::int32_t>(text.size());
  append_in_runs(out, text, kPlainMarkupBytes, [&](std::string& into, std::string_view, std::size_t at) {
    std::int32_t offset = static_cast<std::int32_t>(at);
    const std::uint8_t byte = bytes[offset];
    if (byte < 0x80) {
      switch (byte) {
        case '&': into.append(escapes.ampersand ? "&amp;" : "&"); break;
        case '<': into.append(escapes.angles ? "&lt;" : "<"); break;
        case '>': into.append(escapes.angles ? "&gt;" : ">"); break;
        case '"': into.append(escapes.quote ? "&quot;" : "\""); break;
        // A parser turns a bare CR (and CR LF) into LF; the reference keeps it.
        case '\r': into.append("&#13;"); break;
        default: break;  // a control XML does not allow
      }
      return at + 1;
    }
    const std::int32_t start = offset;
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0) {
      into.append("\xEF\xBF\xBD");
    } else if (c != 0xFFFE && c != 0xFFFF) {
      into.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
    return static_cast<std::size_t>(offset);
  });
}

}  // namespace qv
