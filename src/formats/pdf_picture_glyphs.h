// The glyphs of a face of pictures (colour emoji), drawn into a PDF as
// images at the resolution of the face's own bitmaps. cairo would paint them
// at the document's 72 units an inch, a blur of a dozen pixels at text
// sizes. Each glyph's image is made once, so that the PDF holds it once
// however often it is drawn.
#pragma once

#include <cairo.h>

#include <map>
#include <utility>

#include "formats/pdf_fonts.h"

namespace qv {

class PdfPictureGlyphs {
 public:
  PdfPictureGlyphs() = default;
  PdfPictureGlyphs(const PdfPictureGlyphs&) = delete;
  PdfPictureGlyphs& operator=(const PdfPictureGlyphs&) = delete;
  ~PdfPictureGlyphs();

  // Whether `face` has a colour bitmap for glyph `index`.
  bool has(const PdfDrawingFace& face, unsigned long index) { return picture(face, index).image != nullptr; }

  // Draws glyph `index` of `face` with its origin at (x, baseline) at `size`
  // points; false (nothing drawn) when the face has no colour bitmap for it.
  bool draw(cairo_t* cr, const PdfDrawingFace& face, unsigned long index, double x, double baseline, double size);

 private:
  struct Picture {
    cairo_surface_t* image = nullptr;  // nullptr: no bitmap
    double left = 0, top = 0;          // the bitmap's place from the origin, in its pixels
    double pixels_per_em = 0;
  };
  const Picture& picture(const PdfDrawingFace& face, unsigned long index);
  std::map<std::pair<FT_Face, unsigned long>, Picture> pictures_;
};

}  // namespace qv
