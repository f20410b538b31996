// The Roboto family of the PDF writer: the four faces compiled into the
// program, loaded through FreeType as cairo font faces, with the fallback
// typefaces for the characters the family lacks (Chinese, Japanese, Korean,
// Thai, Devanagari, common symbols).
#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <memory>
#include <vector>

#include "core/result.h"
#include "formats/pdf_roboto_data.h"

namespace qv {

enum class PdfFace { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

struct FreeTypeLibrary;  // one per family, shared by its faces (pdf_fonts.cpp)

// Owns one reference to each of the four faces and to each fallback
// typeface loaded. Move-only; one thread at a time (a fallback typeface is
// unpacked and loaded the first time a character needs it).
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

  // Each fallback typeface loaded so far (for tests: a document of Latin
  // text loads none).
  std::size_t fallbacks_loaded() const;

 private:
  friend Result<PdfFontFamily> load_pdf_font_family(const PdfFontBytes (&faces)[4], const PdfFontBytes* fallbacks,
                                                    std::size_t fallback_count);
  struct Face {
    cairo_font_face_t* face = nullptr;
    FT_Face glyphs = nullptr;  // the FreeType face behind it, for its character map
  };
  struct Fallback {
    PdfFontBytes packed;  // a Brotli stream of the TrueType file
    bool tried = false;   // unpacked and loaded (into `face`, unless that failed)
    Face face;
  };
  static bool has_glyph(const Face& face, char32_t code_point);
  const Face& fallback_face(Fallback& fallback) const;
  void release();
  std::shared_ptr<FreeTypeLibrary> library_;
  Face faces_[4];
  mutable std::vector<Fallback> fallbacks_;
};

// Loads the faces in the order Regular, Bold, Italic, Bold Italic; a face
// FreeType refuses ends the load with its message. `fallbacks` are Brotli
// streams of TrueType files, tried in their order; each is unpacked only when
// a character needs it, and one that cannot be unpacked or loaded draws
// nothing.
Result<PdfFontFamily> load_pdf_font_family(const PdfFontBytes (&faces)[4], const PdfFontBytes* fallbacks = nullptr,
                                           std::size_t fallback_count = 0);

// The compiled-in Roboto family with the compiled-in fallback typefaces.
Result<PdfFontFamily> load_roboto_family();

}  // namespace qv
