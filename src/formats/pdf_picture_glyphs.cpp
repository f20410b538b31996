/*
 * Makes, for each FreeType face and glyph index, a cairo image of the glyph's largest colour
 * bitmap, and paints it scaled to the size asked for. picture() is the cache behind both has() and
 * draw(): on a miss it inserts an empty entry before loading, so a glyph without a usable bitmap
 * is remembered as image nullptr and not loaded again. The destructor releases each image made.
 */
#include "formats/pdf_picture_glyphs.h"

#include <cstdint>
#include <cstring>

namespace qv {

PdfPictureGlyphs::~PdfPictureGlyphs() {
  for (auto& [key, picture] : pictures_) {
    if (picture.image) cairo_surface_destroy(picture.image);
  }
}

const PdfPictureGlyphs::Picture& PdfPictureGlyphs::picture(const PdfDrawingFace& face, unsigned long index) {
  const auto key = std::make_pair(face.glyphs, index);
  // std::map keeps references valid across later inserts, so returning one is sound.
  if (const auto found = pictures_.find(key); found != pictures_.end()) return found->second;
  Picture& picture = pictures_[key];
  FT_Face ft = face.glyphs;
  // The largest bitmap size of the face (a colour emoji face has one).
  int best = -1;
  for (int i = 0; i < ft->num_fixed_sizes; ++i) {
    // A face with no fixed sizes leaves best at -1, and the glyph stays without image.
    if (best < 0 || ft->available_sizes[i].y_ppem > ft->available_sizes[best].y_ppem) best = i;
  }
  if (best < 0 || FT_Select_Size(ft, best) != 0 || FT_Load_Glyph(ft, static_cast<FT_UInt>(index), FT_LOAD_COLOR) != 0) {
    return picture;
  }
  const FT_Bitmap& bitmap = ft->glyph->bitmap;
  // Only colour BGRA bitmaps become images; a grey or one-bit bitmap, or an empty glyph such as a
  // space, does not.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_BGRA || bitmap.width == 0 || bitmap.rows == 0) return picture;
  // FreeType's BGRA is premultiplied, as cairo's ARGB32 on a little-endian machine.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(bitmap.width),
                                                      static_cast<int>(bitmap.rows));
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return picture;
  }
  cairo_surface_flush(image);
  unsigned char* pixels = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char* from = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    // FreeType's pitch and cairo's stride may each exceed width × 4, so each row is addressed with
    // its own.
    std::uint32_t* to = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(row) * stride);
    for (unsigned column = 0; column < bitmap.width; ++column) {
      const unsigned char* bgra = from + column * 4;
      // Bytes B=10, G=20, R=30, A=255 become the word 0xFF1E140A, cairo's native-endian ARGB32.
      to[column] = (std::uint32_t{bgra[3]} << 24) | (std::uint32_t{bgra[2]} << 16) | (std::uint32_t{bgra[1]} << 8) |
                   bgra[0];
    }
  }
  cairo_surface_mark_dirty(image);
  picture.image = image;
  picture.left = ft->glyph->bitmap_left;
  picture.top = ft->glyph->bitmap_top;
  // y_ppem is in 26.6 fixed point: 7168 / 64 gives 112 pixels per em.
  picture.pixels_per_em = ft->available_sizes[best].y_ppem / 64.0;
  return picture;
}

bool PdfPictureGlyphs::draw(cairo_t* cr, const PdfDrawingFace& face, unsigned long index, double x, double baseline,
                            double size) {
  const Picture& found = picture(face, index);
  if (found.image == nullptr || found.pixels_per_em <= 0) return false;
  // Points per bitmap pixel: 10 points at 112 pixels per em give about 0.089. The bitmap's top is
  // counted upward, so it is subtracted from the baseline.
  const double scale = size / found.pixels_per_em;
  cairo_save(cr);
  cairo_translate(cr, x + found.left * scale, baseline - found.top * scale);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, found.image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  return true;
}

}  // namespace qv
