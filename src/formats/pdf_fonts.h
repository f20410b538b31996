// The Roboto family of the PDF writer: the four faces compiled into the
// program, loaded through FreeType as cairo font faces, with the fallback
// typefaces for the characters the family lacks: the compiled-in ones
// (Chinese, Japanese, Korean, Thai, Devanagari, common symbols), then the
// system's font files (the other scripts, CJK beyond the 16-bit range,
// emoji), each read only when a character needs it.
#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

struct hb_font_t;  // HarfBuzz's font (hb.h), used by the shaping inside this module

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "formats/pdf_roboto_data.h"

namespace qv {

enum class PdfFace { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

// One loaded face: the cairo face that draws it, the FreeType face behind it
// (for its character map) and HarfBuzz's font over that face (for shaping
// and glyph extents, in font units: its scale is the face's units per em).
struct PdfDrawingFace {
  cairo_font_face_t* cairo = nullptr;
  FT_Face glyphs = nullptr;
  hb_font_t* shaper = nullptr;
  bool pictures = false;  // its glyphs are colour bitmaps: cairo paints them as images, without text
  bool has(char32_t code_point) const { return glyphs != nullptr && FT_Get_Char_Index(glyphs, code_point) != 0; }
};

struct FreeTypeLibrary;  // one per family, shared by its faces (pdf_fonts.cpp)

// Owns one reference to each of the four faces and to each fallback
// typeface loaded. Move-only; one thread at a time (a fallback typeface is
// unpacked or read and loaded the first time a character needs it).
class PdfFontFamily {
 public:
  PdfFontFamily() = default;
  PdfFontFamily(PdfFontFamily&& other) noexcept;
  PdfFontFamily& operator=(PdfFontFamily&& other) noexcept;
  PdfFontFamily(const PdfFontFamily&) = delete;
  PdfFontFamily& operator=(const PdfFontFamily&) = delete;
  ~PdfFontFamily();

  cairo_font_face_t* face(PdfFace which) const { return faces_[static_cast<int>(which)].cairo; }
  const PdfDrawingFace& own(PdfFace which) const { return faces_[static_cast<int>(which)]; }

  // The face that draws `code_point` in the style `which`: the family's own
  // face when it has the character, else the first fallback typeface that
  // has it; nullptr when none has it.
  const PdfDrawingFace* drawing_face(PdfFace which, char32_t code_point) const;

  // The first face, in the same order, that has every one of `code_points`
  // (the letters of a word, so that they join); nullptr when none has them all.
  const PdfDrawingFace* drawing_face_for_all(PdfFace which, const std::vector<char32_t>& code_points) const;

  // The first fallback face of pictures (colour emoji) that has every one
  // of `code_points`; nullptr when none has them all.
  const PdfDrawingFace* picture_face_for_all(const std::vector<char32_t>& code_points) const;

  // As drawing_face, but the family's face when none has the character.
  cairo_font_face_t* face_for(PdfFace which, char32_t code_point) const;

  // The face and character that stand in for a character no face has: the
  // replacement character U+FFFD from the first face that has it, else the
  // family's face's own "missing" glyph.
  std::pair<const PdfDrawingFace*, char32_t> replacement(PdfFace which) const;

  // A second, separate load of the Regular face, for the invisible glyphs
  // that carry the text of pictures: a PDF maps each glyph of a font to one
  // text, so they must not share the glyphs the text itself uses. Loaded the
  // first time it is needed; the Regular face when it cannot be loaded.
  const PdfDrawingFace& picture_text_face() const;

  // Each fallback typeface loaded so far (for tests: a document of Latin
  // text loads none).
  std::size_t fallbacks_loaded() const;

 private:
  friend Result<PdfFontFamily> load_pdf_font_family(const PdfFontBytes (&faces)[4], const PdfFontBytes* fallbacks,
                                                    std::size_t fallback_count,
                                                    std::vector<std::string> fallback_files);
  struct Fallback {
    PdfFontBytes packed{};      // a Brotli stream of the TrueType file, or
    std::string path;           // the path of a font file of the system
    bool coverage_read = false;  // a file's character map read into `coverage`
    std::vector<std::pair<char32_t, char32_t>> coverage;  // its characters, as sorted ranges
    bool tried = false;         // unpacked or read, and loaded (into `face`, unless that failed)
    PdfDrawingFace face;
  };
  // Whether `fallback` may have the character: a system file answers from its
  // character map (read once, without loading the face); the others may.
  bool may_have(Fallback& fallback, char32_t code_point) const;
  const PdfDrawingFace& fallback_face(Fallback& fallback) const;
  void release();
  std::shared_ptr<FreeTypeLibrary> library_;
  PdfDrawingFace faces_[4];
  PdfFontBytes regular_bytes_{};
  mutable PdfDrawingFace picture_text_face_;
  mutable std::vector<Fallback> fallbacks_;
};

// Loads the faces in the order Regular, Bold, Italic, Bold Italic; a face
// FreeType refuses ends the load with its message. The fallback typefaces
// are tried in their order: `fallbacks`, Brotli streams of TrueType files,
// then the font files at `fallback_files`. Each is unpacked or read only
// when a character needs it; one that cannot be unpacked, read or loaded
// draws nothing (its characters go to the next one that has them).
Result<PdfFontFamily> load_pdf_font_family(const PdfFontBytes (&faces)[4], const PdfFontBytes* fallbacks = nullptr,
                                           std::size_t fallback_count = 0,
                                           std::vector<std::string> fallback_files = {});

// The compiled-in Roboto family with the compiled-in fallback typefaces and
// the system's (pdf_system_fonts.h).
Result<PdfFontFamily> load_roboto_family();

}  // namespace qv
