// The system's font files that the PDF writer falls back on after its
// compiled-in typefaces: the Noto faces of fonts-noto-core (most scripts),
// Hanazono's two faces (CJK beyond the 16-bit range) and Symbola (emoji and
// symbols in one colour). They are read from the system because together
// they are far larger than the program; a file that is missing draws
// nothing, and its characters get the replacement mark.
#pragma once

#include <string>
#include <vector>

namespace qv {

// The files in the order they are tried: the regular Noto Sans faces, the
// regular Noto Serif faces, the other regular Noto faces (each group by file
// name), then Symbola (so that emoji Hanazono also has look alike), then
// Hanazono A and B. Only the files that exist.
std::vector<std::string> pdf_system_fallback_files();

}  // namespace qv
