// Cell texts as both XLSX writers store them. XML cannot carry most control
// characters (and spreadsheet readers turn a stored carriage return into a
// line feed), so OOXML writes such a character as "_xHHHH_"; a text that
// itself reads like such an escape gets its "_" written as "_x005F_", so a
// reader that decodes the escapes gives back exactly the text written.
#pragma once

#include <string>
#include <string_view>

namespace qv::xlsx {

// `text` with every character below U+0020 other than TAB and LF, and U+FFFE
// and U+FFFF, written as "_xHHHH_", and the "_" of every "_xHHHH_" in it as
// "_x005F_". Texts that need neither come back unchanged.
std::string ooxml_cell_text(std::string_view text);

// True when ooxml_cell_text would give back something other than `text`
// (so a writer can store the text itself without copying it).
bool ooxml_cell_text_changes(std::string_view text);

// Appends ooxml_cell_text(text) to `out` as XML element content (& < >
// written as entities), in one pass.
void append_ooxml_cell_text_xml(std::string& out, std::string_view text);

}  // namespace qv::xlsx
