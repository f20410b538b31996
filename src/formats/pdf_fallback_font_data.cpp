// The fallback typefaces' files compiled into the program, packed with
// Brotli: Droid Sans Fallback (Chinese, Japanese), DejaVu Sans (symbols),
// NanumGothic (Korean), Noto Sans Thai and Noto Sans Devanagari. The build
// gives the packed files' paths as QV_PDF_FALLBACK_CJK_FILE, QV_PDF_FALLBACK_SYMBOLS_FILE,
// QV_PDF_FALLBACK_KOREAN_FILE, QV_PDF_FALLBACK_THAI_FILE and
// QV_PDF_FALLBACK_DEVANAGARI_FILE.
#include "formats/pdf_roboto_data.h"

#define QV_EMBED_FILE(name, path)        \
  asm(".section .rodata\n"               \
      ".balign 16\n"                     \
      ".global " #name "_begin\n"        \
      ".hidden " #name "_begin\n" #name  \
      "_begin:\n"                        \
      ".incbin \"" path "\"\n"           \
      ".global " #name "_end\n"          \
      ".hidden " #name "_end\n" #name    \
      "_end:\n"                          \
      ".previous\n");                    \
  extern "C" const unsigned char name##_begin[]; \
  extern "C" const unsigned char name##_end[];

QV_EMBED_FILE(qv_pdf_fallback_cjk, QV_PDF_FALLBACK_CJK_FILE)
QV_EMBED_FILE(qv_pdf_fallback_symbols, QV_PDF_FALLBACK_SYMBOLS_FILE)
QV_EMBED_FILE(qv_pdf_fallback_korean, QV_PDF_FALLBACK_KOREAN_FILE)
QV_EMBED_FILE(qv_pdf_fallback_thai, QV_PDF_FALLBACK_THAI_FILE)
QV_EMBED_FILE(qv_pdf_fallback_devanagari, QV_PDF_FALLBACK_DEVANAGARI_FILE)

namespace qv {
namespace {

PdfFontBytes bytes_between(const unsigned char* begin, const unsigned char* end) {
  return PdfFontBytes{begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

const PdfFontBytes kPdfFallbackFonts[kPdfFallbackFontCount] = {
    bytes_between(qv_pdf_fallback_cjk_begin, qv_pdf_fallback_cjk_end),
    bytes_between(qv_pdf_fallback_symbols_begin, qv_pdf_fallback_symbols_end),
    bytes_between(qv_pdf_fallback_korean_begin, qv_pdf_fallback_korean_end),
    bytes_between(qv_pdf_fallback_thai_begin, qv_pdf_fallback_thai_end),
    bytes_between(qv_pdf_fallback_devanagari_begin, qv_pdf_fallback_devanagari_end),
};

}  // namespace qv
