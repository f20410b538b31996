// vCard 3.0 cards made from rows: the first cell is the name, every further
// cell a NOTE line. Texts are written as they are, lines end with LF.
#pragma once

#include <string>
#include <vector>

namespace qv {

// One card; nothing for a row without cells.
void append_vcard(std::string& out, const std::vector<std::string>& cells);

}  // namespace qv
