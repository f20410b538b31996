// The four Roboto faces compiled into the program (generated at build time
// from the system's Roboto files by pdf_roboto_embed.cmake).
#pragma once

#include <cstddef>

namespace qv {

struct PdfFontBytes {
  const unsigned char* data;
  std::size_t size;
};

extern const PdfFontBytes kRoboto_regular;
extern const PdfFontBytes kRoboto_bold;
extern const PdfFontBytes kRoboto_italic;
extern const PdfFontBytes kRoboto_bold_italic;

// The fallback typefaces for the characters Roboto lacks, in the order they
// are tried: Chinese and Japanese, symbols, Korean, Thai, Devanagari, each a
// Brotli stream of its TrueType file (compiled in from the system's files by
// pdf_fallback_font_data.cpp).
inline constexpr std::size_t kPdfFallbackFontCount = 5;
extern const PdfFontBytes kPdfFallbackFonts[kPdfFallbackFontCount];

}  // namespace qv
