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

}  // namespace qv
