// vCard 3.0 cards made from rows: the first cell is the name, every further
// cell a NOTE line; lines end with LF. Values carry the format's text
// escapes: a line break (LF, CR LF or CR) is written "\n", and a backslash,
// comma or semicolon gets a backslash before it, so no cell text can end its
// card, start another one, or be cut at a comma by a reader. Long lines are
// not folded.
#pragma once

#include <string>
#include <vector>

namespace qv {

// One card; nothing for a row without cells.
void append_vcard(std::string& out, const std::vector<std::string>& cells);

}  // namespace qv
