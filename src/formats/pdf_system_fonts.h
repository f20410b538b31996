// The system's font files that the PDF writer falls back on after its
// compiled-in typefaces: the Noto faces of fonts-noto-core (most scripts),
// Hanazono's two faces (CJK beyond the 16-bit range), Symbola (emoji and
// symbols in one colour) and Noto Color Emoji (the emoji Symbola lacks). They are read from the system because together
// they are far larger than the program; a file that is missing draws
// nothing, and its characters get the replacement mark.
#pragma once

#include <string>
#include <vector>

namespace qv {

// The files in the order they are tried: the regular Noto Sans faces, the
// regular Noto Serif faces, the other regular Noto faces (each group by file
// name), then Symbola (so that emoji Hanazono also has look alike), then Noto
// Color Emoji, then Hanazono A and B. Only the files that exist. Symbola
// comes before the colour emoji: its outlines stay sharp at any zoom, cost
// little in a document and carry their own text, and its emoji match the
// one-colour symbols around them; the colour face, whose glyphs are bitmaps
// drawn as images, fills in the emoji Symbola lacks and draws the emoji
// sequences (flags, families, skin tones), which Symbola can only draw as
// their parts.
std::vector<std::string> pdf_system_fallback_files();

}  // namespace qv
