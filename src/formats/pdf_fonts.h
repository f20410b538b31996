// The Roboto family of the PDF writer: the four faces compiled into the
// program, loaded through FreeType as cairo font faces, with the fallback
// typefaces for the characters the family lacks (Chinese, Japanese, Korean,
// Thai, Devanagari, common symbols).
#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <vector>

#include "core/result.h"
#include "formats/pdf_roboto_data.h"

namespace qv {

enum class PdfFace { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

// Owns one reference to each of the four faces. Move-only.
class PdfFontFamily {
 public:
  PdfFontFamily() = default;
  PdfFontFamily(PdfFontFamily&& other) noexcept;
  PdfFontFamily& operator=(PdfFontFamily&& other) noexcept;
  PdfFontFamily(const PdfFontFamily&) = delete;
  PdfFontFamily& operator=(const PdfFontFamily&) = delete;
  ~PdfFontFamily();

  cairo_font_face_t* face(PdfFace which) const { return faces_[static_cast<int>(which)].face; }

  // The face that draws `code_point` in the style `which`: the family's own
  // face when it has the character, else the first fallback typeface that
  // has it, else the family's face (which shows its blank "missing" glyph).
  cairo_font_face_t* face_for(PdfFace which, char32_t code_point) const;

 private:
  friend Result<PdfFontFamily> load_pdf_font_family(const PdfFontBytes (&faces)[4], const PdfFontBytes* fallbacks,
                                                    std::size_t fallback_count);
  struct Face {
    cairo_font_face_t* face = nullptr;
    FT_Face glyphs = nullptr;  // the FreeType face behind it, for its character map
  };
  static bool has_glyph(const Face& face, char32_t code_point);
  void release();
  Face faces_[4];
  std::vector<Face> fallbacks_;
};

// Loads the faces in the order Regular, Bold, Italic, Bold Italic, then the
// fallback typefaces in their order. A face FreeType refuses ends the load
// with its message.
Result<PdfFontFamily> load_pdf_font_family(const PdfFontBytes (&faces)[4], const PdfFontBytes* fallbacks = nullptr,
                                           std::size_t fallback_count = 0);

// The compiled-in Roboto family with the compiled-in fallback typefaces.
Result<PdfFontFamily> load_roboto_family();

}  // namespace qv
