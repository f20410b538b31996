/*
 * Writes Markdown table rows, sending each cell through append_markdown_cell, which escapes or
 * replaces its special bytes. The separator row gives one --- per column.
 */
#include "formats/markdown_text.h"

#include <string_view>

#include "formats/text_runs.h"

namespace qv {
namespace {

constexpr std::array<bool, 256> kPlainMarkdownBytes = plain_bytes("|\\*_`[]<&\n\r");

void append_markdown_cell(std::string& out, std::string_view text) {
  append_in_runs(out, text, kPlainMarkdownBytes, [](std::string& into, std::string_view all, std::size_t i) {
    const char c = all[i];
    if (c == '<') {
      into += "&lt;";
    } else if (c == '&') {
      into += "&amp;";
    } else if (c == '\n') {
      into += "<br>";
    } else if (c == '\r') {
      // CR LF counts as one break: the LF is skipped, so a\r\nb becomes a<br>b.
      if (i + 1 < all.size() && all[i + 1] == '\n') ++i;
      into += "<br>";
    } else {
      into.push_back('\\');
      into.push_back(c);
    }
    return i + 1;
  });
}

}  // namespace

// With no cells the row is "|  |" and LF.
void append_markdown_row(std::string& out, const std::vector<std::string>& cells) {
  out += "| ";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += " | ";
    append_markdown_cell(out, cells[i]);
  }
  out += " |\n";
}

void append_markdown_separator(std::string& out, std::size_t columns) {
  out += "| ";
  for (std::size_t i = 0; i < columns; ++i) {
    if (i > 0) out += " | ";
    out += "---";
  }
  out += " |\n";
}

}  // namespace qv
