/*
 * Writes one exported row as a compact JSON array of strings, with commas between cells; no cells
 * gives [].
 */
#include "formats/json_text.h"

#include "core/json_writer.h"

namespace qv {

void append_json_string_array(std::string& out, const std::vector<std::string>& cells) {
  out.push_back('[');
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_json_string(out, cells[i]);
  }
  out.push_back(']');
}

}  // namespace qv
