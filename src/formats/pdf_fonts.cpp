#include "formats/pdf_fonts.h"

#include <cairo-ft.h>

#include <memory>
#include <string>
#include <utility>

#include "formats/pdf_texts.h"

namespace qv {
namespace {

constexpr const char* kFaceNames[4] = {"Regular", "Bold", "Italic", "Bold Italic"};
constexpr const char* kFallbackName = "Fallback";

// One FreeType library per family; each face keeps it alive, because cairo
// may hold a face (and so its FT_Face) after the family is gone.
struct FreeTypeLibrary {
  FT_Library handle = nullptr;
  ~FreeTypeLibrary() {
    if (handle) FT_Done_FreeType(handle);
  }
};

struct LoadedFace {
  std::shared_ptr<FreeTypeLibrary> library;
  FT_Face face = nullptr;
  ~LoadedFace() {
    if (face) FT_Done_Face(face);
  }
};

const cairo_user_data_key_t kLoadedFaceKey{};

void destroy_loaded_face(void* data) { delete static_cast<LoadedFace*>(data); }

std::string freetype_error_text(FT_Error error) {
  const char* text = FT_Error_String(error);
  if (text) return text;
  return "FreeType error " + std::to_string(error);
}

}  // namespace

PdfFontFamily::PdfFontFamily(PdfFontFamily&& other) noexcept {
  for (int i = 0; i < 4; ++i) faces_[i] = std::exchange(other.faces_[i], Face{});
  fallbacks_ = std::exchange(other.fallbacks_, {});
}

PdfFontFamily& PdfFontFamily::operator=(PdfFontFamily&& other) noexcept {
  if (this != &other) {
    release();
    for (int i = 0; i < 4; ++i) faces_[i] = std::exchange(other.faces_[i], Face{});
    fallbacks_ = std::exchange(other.fallbacks_, {});
  }
  return *this;
}

PdfFontFamily::~PdfFontFamily() { release(); }

void PdfFontFamily::release() {
  for (Face& face : faces_) {
    if (face.face) cairo_font_face_destroy(face.face);
    face = Face{};
  }
  for (Face& face : fallbacks_) cairo_font_face_destroy(face.face);
  fallbacks_.clear();
}

bool PdfFontFamily::has_glyph(const Face& face, char32_t code_point) {
  return face.glyphs != nullptr && FT_Get_Char_Index(face.glyphs, code_point) != 0;
}

cairo_font_face_t* PdfFontFamily::face_for(PdfFace which, char32_t code_point) const {
  const Face& own = faces_[static_cast<int>(which)];
  if (code_point < 0x80 || has_glyph(own, code_point)) return own.face;
  for (const Face& fallback : fallbacks_) {
    if (has_glyph(fallback, code_point)) return fallback.face;
  }
  return own.face;
}

Result<PdfFontFamily> load_pdf_font_family(const PdfFontBytes (&faces)[4], const PdfFontBytes* fallbacks,
                                           std::size_t fallback_count) {
  auto library = std::make_shared<FreeTypeLibrary>();
  if (FT_Error error = FT_Init_FreeType(&library->handle); error) {
    library->handle = nullptr;
    return Result<PdfFontFamily>::failure(pdf_texts::font_not_loaded(kFaceNames[0], freetype_error_text(error)));
  }
  auto load = [&](const PdfFontBytes& bytes, const char* name, PdfFontFamily::Face& into) -> Status {
    auto loaded = std::make_unique<LoadedFace>();
    loaded->library = library;
    FT_Error error =
        FT_New_Memory_Face(library->handle, bytes.data, static_cast<FT_Long>(bytes.size), 0, &loaded->face);
    if (error) {
      loaded->face = nullptr;
      return Status::failure(pdf_texts::font_not_loaded(name, freetype_error_text(error)));
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(loaded->face, 0);
    if (cairo_font_face_set_user_data(face, &kLoadedFaceKey, loaded.get(), destroy_loaded_face) !=
        CAIRO_STATUS_SUCCESS) {
      const std::string reason = cairo_status_to_string(cairo_font_face_status(face));
      cairo_font_face_destroy(face);
      return Status::failure(pdf_texts::font_not_loaded(name, reason));
    }
    into.glyphs = loaded->face;
    into.face = face;
    loaded.release();  // now owned by the cairo face
    return Status::ok();
  };
  PdfFontFamily family;
  for (int i = 0; i < 4; ++i) {
    if (Status loaded = load(faces[i], kFaceNames[i], family.faces_[i]); !loaded) {
      return Result<PdfFontFamily>::failure(loaded.message());
    }
  }
  for (std::size_t i = 0; i < fallback_count; ++i) {
    PdfFontFamily::Face fallback;
    if (Status loaded = load(fallbacks[i], kFallbackName, fallback); !loaded) {
      return Result<PdfFontFamily>::failure(loaded.message());
    }
    family.fallbacks_.push_back(fallback);
  }
  return family;
}

Result<PdfFontFamily> load_roboto_family() {
  static const PdfFontBytes roboto[4] = {kRoboto_regular, kRoboto_bold, kRoboto_italic, kRoboto_bold_italic};
  return load_pdf_font_family(roboto, kPdfFallbackFonts, kPdfFallbackFontCount);
}

}  // namespace qv
