/*
 * Escapes cell text the OOXML way. escape_for decides at each position whether it starts a control
 * character, U+FFFE or U+FFFF, or a literal "_xHHHH_". ooxml_cell_text builds the escaped copy,
 * and ooxml_cell_text_changes only tests whether any position would change.
 * append_ooxml_cell_text_xml also writes & < > as entities, copying unchanged stretches in single
 * appends.
 */
#include "xlsx/xlsx_cell_text.h"

#include <cstdio>
#include <optional>

#include "core/utf8.h"

namespace qv::xlsx {

namespace {

void append_escape(std::string& out, unsigned code) {
  char escape[8];
  // %04X gives four upper-case hex digits, so code 0x1B becomes "_x001B_". That is seven
  // characters plus the NUL, which fits the 8-byte buffer, since codes never exceed 0xFFFF.
  std::snprintf(escape, sizeof escape, "_x%04X_", code);
  out += escape;
}

// True when `text` holds "_xHHHH_" at `at` (any letter case in the digits).
bool escape_at(std::string_view text, std::size_t at) {
  // An escape is seven bytes long, so at + 7 must stay within the text; only a lower-case "x"
  // matches.
  if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') return false;
  for (std::size_t k = 2; k < 6; ++k) {
    if (hex_digit_value(text[at + k]) < 0) return false;
  }
  return true;
}

// How the character at `i` is stored when it must be escaped: the code of
// its "_xHHHH_" and the bytes of `text` it stands for.
struct Escape {
  unsigned code;
  std::size_t length;
};

std::optional<Escape> escape_for(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  // TAB and LF stay as they are. Every other byte below 0x20 becomes its own escape, so CR gives
  // "_x000D_".
  if (byte < 0x20 && byte != '\t' && byte != '\n') return Escape{byte, 1};
  // EF BF BE and EF BF BF are the UTF-8 forms of U+FFFE and U+FFFF. Masking the third byte with
  // 0xFE matches both, and its low bit picks the code; for example, BF gives 0xFFFF.
  if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
      (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
    return Escape{0xFFFEu | (static_cast<unsigned char>(text[i + 2]) & 1u), 3};
  }
  // Only the underscore is replaced and the rest is copied as it stands, so "_x0041_" becomes
  // "_x005F_x0041_".
  if (byte == '_' && escape_at(text, i)) return Escape{'_', 1};
  return std::nullopt;
}

}  // namespace

bool ooxml_cell_text_changes(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (escape_for(text, i)) return true;
  }
  return false;
}

std::string ooxml_cell_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const auto escape = escape_for(text, i)) {
      append_escape(out, escape->code);
      i += escape->length;
    } else {
      // Other multi-byte UTF-8 characters are copied byte by byte, unchanged.
      out += text[i++];
    }
  }
  return out;
}

void append_ooxml_cell_text_xml(std::string& out, std::string_view text) {
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const char* entity = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : nullptr;
    // Only these bytes can start something to escape.
    const bool maybe_escape = static_cast<unsigned char>(c) < 0x20 || c == '_' || static_cast<unsigned char>(c) == 0xEF;
    // Ordinary bytes only advance i; they are copied later in one append starting at plain_from.
    if (entity == nullptr && !maybe_escape) {
      ++i;
      continue;
    }
    if (entity != nullptr) {
      // The plain stretch before the special byte is flushed first, which keeps the output in
      // order.
      out.append(text.data() + plain_from, i - plain_from);
      out += entity;
      plain_from = ++i;
      continue;
    }
    if (const auto escape = escape_for(text, i)) {
      out.append(text.data() + plain_from, i - plain_from);
      append_escape(out, escape->code);
      i += escape->length;
      plain_from = i;
      continue;
    }
    // A byte that could start an escape but does not, such as a lone "_", stays part of the plain
    // stretch.
    ++i;
  }
  // Whatever plain bytes follow the last entity or escape are appended here.
  out.append(text.data() + plain_from, text.size() - plain_from);
}

}  // namespace qv::xlsx
