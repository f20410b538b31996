/*
 * Checks and decodes raw XML character data without expat. check_raw_xml_text walks ASCII bytes
 * one at a time and, at the first non-ASCII byte, validates the rest as UTF-8 in one pass.
 * append_decoded_xml_text copies the text, expanding the five predefined entities and numeric
 * references and normalising line ends. Both report a fault as a byte offset plus a reason.
 */
#include "reading/xlsx/xml_text.h"

#include <cstdint>
#include <cstring>

#include "core/utf8.h"

namespace qv {
namespace {

constexpr std::string_view kInvalidToken = "not well-formed (invalid token)";

// This is the Char production of XML 1.0: surrogates, U+FFFE, U+FFFF and the C0 controls other
// than tab, LF and CR are excluded.
bool is_xml_char(std::uint32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

}  // namespace

std::optional<XmlTextFault> check_raw_xml_text(std::string_view raw) {
  const char* p = raw.data();
  const std::size_t n = raw.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x20 && c < 0x80) continue;
    if (c < 0x20) {
      if (c == '\t' || c == '\n' || c == '\r') continue;
      return XmlTextFault{i, kInvalidToken};
    }
    // Not ASCII: validate the rest as UTF-8, then look for control characters.
    const std::size_t valid = utf8_valid_prefix(raw.substr(i));
    if (valid != n - i) return XmlTextFault{i + valid, kInvalidToken};
    // The ASCII loop has stopped, so control bytes are searched for over the whole rest. A
    // multi-byte UTF-8 sequence never contains a byte below 0x20.
    for (std::size_t k = i; k < n; ++k) {
      const auto b = static_cast<unsigned char>(p[k]);
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return XmlTextFault{k, kInvalidToken};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<XmlTextFault> append_decoded_xml_text(std::string_view raw, bool attribute, std::string& out) {
  const char* p = raw.data();
  const std::size_t to = raw.size();
  std::size_t plain = 0;
  while (plain < to && p[plain] != '&' && p[plain] != '\r' && p[plain] != '\n' && p[plain] != '\t' && p[plain] != '<') ++plain;
  out.append(p, plain);
  for (std::size_t i = plain; i < to; ++i) {
    const char c = p[i];
    if (c == '\r') {
      // A CR LF pair becomes a single line feed in text, or a single space in an attribute:
      // "a\r\nb" gives "a\nb" in text.
      if (i + 1 < to && p[i + 1] == '\n') ++i;
      out += attribute ? ' ' : '\n';
    } else if (attribute && (c == '\n' || c == '\t')) {
      out += ' ';
    } else if (c == '&') {
      // An '&' with no ';' before the end of this raw text is a fault; a reference cannot run past
      // the text given.
      const void* semicolon = std::memchr(p + i, ';', to - i);
      if (semicolon == nullptr) return XmlTextFault{i, kInvalidToken};
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(semicolon) - p);
      const std::string_view name(p + i + 1, end - i - 1);
      if (name == "lt") out += '<';
      else if (name == "gt") out += '>';
      else if (name == "amp") out += '&';
      else if (name == "quot") out += '"';
      else if (name == "apos") out += '\'';
      else if (name.size() >= 2 && name[0] == '#') {
        std::uint32_t code = 0;
        const bool hex = name[1] == 'x';
        std::string_view digits = name.substr(hex ? 2 : 1);
        // At most 8 digits keeps the value within 32 bits (0xFFFFFFFF, or 99,999,999 in decimal).
        // "&#x41;" reads digits "41" as code 0x41; "&#65;" gives 65.
        bool ok = !digits.empty() && digits.size() <= 8;
        for (char d : digits) {
          const int v = hex_digit_value(d);
          if (v < 0 || (!hex && v > 9)) {
            ok = false;
            break;
          }
          code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
        }
        if (!ok || !is_xml_char(code)) return XmlTextFault{i, "reference to invalid character number"};
        append_utf8(out, code);
      } else {
        return XmlTextFault{i, "undefined entity"};
      }
      i = end;
    } else if (attribute && c == '<') {
      return XmlTextFault{i, kInvalidToken};
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

}  // namespace qv
