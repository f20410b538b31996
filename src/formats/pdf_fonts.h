// The Roboto family of the PDF writer: the four faces compiled into the
// program, loaded through FreeType as cairo font faces.
#pragma once

#include <cairo.h>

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

  cairo_font_face_t* face(PdfFace which) const { return faces_[static_cast<int>(which)]; }

 private:
  friend Result<PdfFontFamily> load_pdf_font_family(const PdfFontBytes (&faces)[4]);
  void release();
  cairo_font_face_t* faces_[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Loads the faces in the order Regular, Bold, Italic, Bold Italic. A face
// FreeType refuses ends the load with its message.
Result<PdfFontFamily> load_pdf_font_family(const PdfFontBytes (&faces)[4]);

// The compiled-in Roboto family.
Result<PdfFontFamily> load_roboto_family();

}  // namespace qv
