#include "formats/markdown_text.h"

namespace qv {

void append_markdown_row(std::string& out, const std::vector<std::string>& cells) {
  out += "| ";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += " | ";
    out += cells[i];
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
