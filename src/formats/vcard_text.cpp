#include "formats/vcard_text.h"

namespace qv {

void append_vcard(std::string& out, const std::vector<std::string>& cells) {
  if (cells.empty()) return;
  out += "BEGIN:VCARD\nVERSION:3.0\nFN:";
  out += cells[0];
  out.push_back('\n');
  for (std::size_t i = 1; i < cells.size(); ++i) {
    out += "NOTE:Col";
    out += std::to_string(i);
    out += ": ";
    out += cells[i];
    out.push_back('\n');
  }
  out += "END:VCARD\n";
}

}  // namespace qv
