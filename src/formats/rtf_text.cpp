/*
 * Turns UTF-8 text into RTF body text and builds bordered table rows. append_rtf_row sets each
 * cell's right edge from rtf_cell_width, then writes each cell's text through append_rtf_text
 * between its bold and italic switches.
 */
#include "formats/rtf_text.h"

#include <algorithm>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace qv {
namespace {

void append_unicode_escape(std::string& out, std::uint16_t unit) {
  out += "\\u";
  out += std::to_string(static_cast<std::int16_t>(unit));
  out.push_back('?');
}

}  // namespace

void append_rtf_text(std::string& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::int32_t length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::uint8_t byte = bytes[offset];
    if (byte < 0x80) {
      ++offset;
      switch (byte) {
        case '\\': out += "\\\\"; break;
        case '{': out += "\\{"; break;
        case '}': out += "\\}"; break;
        case '\r':
          // CR LF counts as one break: the LF after a CR is consumed here rather than giving a
          // second \line.
          if (offset < length && bytes[offset] == '\n') ++offset;
          out += "\\line ";
          break;
        case '\n': out += "\\line "; break;
        default: out.push_back(static_cast<char>(byte));
      }
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    // U8_NEXT has already advanced past the sequence; a malformed one yields a negative c, which
    // is written as U+FFFD.
    if (c < 0) c = 0xFFFD;
    if (U_IS_BMP(c)) {
      append_unicode_escape(out, static_cast<std::uint16_t>(c));
    } else {
      append_unicode_escape(out, U16_LEAD(c));
      append_unicode_escape(out, U16_TRAIL(c));
    }
  }
}

std::uint64_t rtf_cell_width(std::size_t cells) {
  const std::size_t n = std::max<std::size_t>(cells, 1);
  // Counting at least one cell avoids a division by zero. For example, 7 cells get 9000 / 7 = 1285
  // twips each, making the table 8995 wide.
  return n <= 9000 ? 9000 / n : 0;
}

void append_rtf_row(std::string& out, const std::vector<RtfCell>& cells) {
  out += "\\trowd\n";
  const std::uint64_t width = rtf_cell_width(cells.size());
  for (std::size_t k = 1; k <= cells.size(); ++k) {
    out +=
        "\\clbrdrt\\brdrs\\brdrw10 \\clbrdrb\\brdrs\\brdrw10 \\clbrdrl\\brdrs\\brdrw10 \\clbrdrr\\brdrs\\brdrw10 "
        "\\cellx";
    out += std::to_string(k * width);
    out.push_back(' ');
  }
  out.push_back('\n');
  for (const RtfCell& cell : cells) {
    out += "\\pard\\intbl ";
    if (cell.bold) out += "\\b ";
    if (cell.italic) out += "\\i ";
    append_rtf_text(out, cell.text);
    if (cell.italic) out += "\\i0";
    if (cell.bold) out += "\\b0";
    out += " \\cell\n";
  }
  out += "\\row\n";
}

}  // namespace qv
