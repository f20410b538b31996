// Cell texts in OOXML escape characters that XML cannot carry as "_xHHHH_"
// (for instance "_x000D_" for a carriage return, "_x005F_" for "_").
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Appends `text` to `out` with every "_xHHHH_" escape decoded.
void append_unescaped_ooxml_text(std::string& out, std::string_view text);

}  // namespace qv
