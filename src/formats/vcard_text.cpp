/*
 * Writes one vCard per row. Each value is escaped through append_in_runs with kPlainVcardBytes, so
 * runs of ordinary bytes are copied whole and only backslash, comma, semicolon, LF and CR are
 * handled one at a time.
 */
#include "formats/vcard_text.h"

#include <charconv>
#include <string_view>

#include "formats/text_runs.h"

namespace qv {
namespace {

constexpr std::array<bool, 256> kPlainVcardBytes = plain_bytes("\\,;\n\r");

void append_vcard_value(std::string& out, std::string_view text) {
  append_in_runs(out, text, kPlainVcardBytes, [](std::string& into, std::string_view all, std::size_t i) {
    const char c = all[i];
    if (c == '\n') {
      into += "\\n";
    } else if (c == '\r') {
      // A CR LF pair is consumed together, so it yields one "\n" rather than two, and a lone CR
      // also becomes "\n".
      if (i + 1 < all.size() && all[i + 1] == '\n') ++i;
      into += "\\n";
    } else {
      into.push_back('\\');
      into.push_back(c);
    }
    return i + 1;
  });
}

}  // namespace

void append_vcard(std::string& out, const std::vector<std::string>& cells) {
  if (cells.empty()) return;
  out += "BEGIN:VCARD\nVERSION:3.0\nFN:";
  append_vcard_value(out, cells[0]);
  out.push_back('\n');
  for (std::size_t i = 1; i < cells.size(); ++i) {
    out += "NOTE:Col";
    char digits[24];
    // Columns are numbered from 1 after the name cell, so the second cell is written as
    // "NOTE:Col1: …".
    out.append(digits, std::to_chars(digits, digits + sizeof digits, i).ptr);
    out += ": ";
    append_vcard_value(out, cells[i]);
    out.push_back('\n');
  }
  out += "END:VCARD\n";
}

}  // namespace qv
