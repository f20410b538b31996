#include "formats/pdf_fonts.h"

#include <brotli/decode.h>
#include <cairo-ft.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/pdf_texts.h"

namespace qv {

// One FreeType library per family; each face keeps it alive, because cairo
// may hold a face (and so its FT_Face) after the family is gone.
struct FreeTypeLibrary {
  FT_Library handle = nullptr;
  ~FreeTypeLibrary() {
    if (handle) FT_Done_FreeType(handle);
  }
};

namespace {

constexpr const char* kFaceNames[4] = {"Regular", "Bold", "Italic", "Bold Italic"};

struct LoadedFace {
  std::shared_ptr<FreeTypeLibrary> library;
  std::vector<unsigned char> unpacked;  // the font file, for a face unpacked from a Brotli stream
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

// The TrueType file of a Brotli stream; empty when the stream is damaged.
std::vector<unsigned char> unpack(const PdfFontBytes& packed) {
  std::vector<unsigned char> out;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return out;
  std::size_t available_in = packed.size;
  const std::uint8_t* next_in = packed.data;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    const std::size_t done = out.size();
    out.resize(std::max<std::size_t>(done * 2, std::size_t{1} << 20));
    std::size_t available_out = out.size() - done;
    std::uint8_t* next_out = out.data() + done;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.resize(out.size() - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) out.clear();
  return out;
}

// A cairo face over the font file `bytes` (kept alive by the face when
// `unpacked` holds them).
Result<cairo_font_face_t*> load_face(const std::shared_ptr<FreeTypeLibrary>& library, const PdfFontBytes& bytes,
                                     std::vector<unsigned char> unpacked, const char* name, FT_Face& glyphs) {
  auto loaded = std::make_unique<LoadedFace>();
  loaded->library = library;
  loaded->unpacked = std::move(unpacked);
  const unsigned char* data = loaded->unpacked.empty() ? bytes.data : loaded->unpacked.data();
  const std::size_t size = loaded->unpacked.empty() ? bytes.size : loaded->unpacked.size();
  FT_Error error = FT_New_Memory_Face(library->handle, data, static_cast<FT_Long>(size), 0, &loaded->face);
  if (error) {
    loaded->face = nullptr;
    return Result<cairo_font_face_t*>::failure(pdf_texts::font_not_loaded(name, freetype_error_text(error)));
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(loaded->face, 0);
  if (cairo_font_face_set_user_data(face, &kLoadedFaceKey, loaded.get(), destroy_loaded_face) != CAIRO_STATUS_SUCCESS) {
    const std::string reason = cairo_status_to_string(cairo_font_face_status(face));
    cairo_font_face_destroy(face);
    return Result<cairo_font_face_t*>::failure(pdf_texts::font_not_loaded(name, reason));
  }
  glyphs = loaded->face;
  loaded.release();  // now owned by the cairo face
  return face;
}

}  // namespace

PdfFontFamily::PdfFontFamily(PdfFontFamily&& other) noexcept {
  library_ = std::exchange(other.library_, {});
  for (int i = 0; i < 4; ++i) faces_[i] = std::exchange(other.faces_[i], Face{});
  fallbacks_ = std::exchange(other.fallbacks_, {});
}

PdfFontFamily& PdfFontFamily::operator=(PdfFontFamily&& other) noexcept {
  if (this != &other) {
    release();
    library_ = std::exchange(other.library_, {});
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
  for (Fallback& fallback : fallbacks_) {
    if (fallback.face.face) cairo_font_face_destroy(fallback.face.face);
  }
  fallbacks_.clear();
  library_.reset();
}

bool PdfFontFamily::has_glyph(const Face& face, char32_t code_point) {
  return face.glyphs != nullptr && FT_Get_Char_Index(face.glyphs, code_point) != 0;
}

const PdfFontFamily::Face& PdfFontFamily::fallback_face(Fallback& fallback) const {
  if (!fallback.tried) {
    fallback.tried = true;
    std::vector<unsigned char> file = unpack(fallback.packed);
    if (!file.empty()) {
      auto face = load_face(library_, {}, std::move(file), "Fallback", fallback.face.glyphs);
      if (face) fallback.face.face = face.value();
    }
  }
  return fallback.face;
}

std::size_t PdfFontFamily::fallbacks_loaded() const {
  return static_cast<std::size_t>(
      std::count_if(fallbacks_.begin(), fallbacks_.end(), [](const Fallback& f) { return f.face.face != nullptr; }));
}

cairo_font_face_t* PdfFontFamily::face_for(PdfFace which, char32_t code_point) const {
  const Face& own = faces_[static_cast<int>(which)];
  if (code_point < 0x80 || has_glyph(own, code_point)) return own.face;
  for (Fallback& fallback : fallbacks_) {
    const Face& face = fallback_face(fallback);
    if (has_glyph(face, code_point)) return face.face;
  }
  return own.face;
}

Result<PdfFontFamily> load_pdf_font_family(const PdfFontBytes (&faces)[4], const PdfFontBytes* fallbacks,
                                           std::size_t fallback_count) {
  PdfFontFamily family;
  family.library_ = std::make_shared<FreeTypeLibrary>();
  if (FT_Error error = FT_Init_FreeType(&family.library_->handle); error) {
    family.library_->handle = nullptr;
    return Result<PdfFontFamily>::failure(pdf_texts::font_not_loaded(kFaceNames[0], freetype_error_text(error)));
  }
  for (int i = 0; i < 4; ++i) {
    auto face = load_face(family.library_, faces[i], {}, kFaceNames[i], family.faces_[i].glyphs);
    if (!face) return Result<PdfFontFamily>::failure(face.message());
    family.faces_[i].face = face.value();
  }
  for (std::size_t i = 0; i < fallback_count; ++i) family.fallbacks_.push_back(PdfFontFamily::Fallback{fallbacks[i], false, {}});
  return family;
}

Result<PdfFontFamily> load_roboto_family() {
  static const PdfFontBytes roboto[4] = {kRoboto_regular, kRoboto_bold, kRoboto_italic, kRoboto_bold_italic};
  return load_pdf_font_family(roboto, kPdfFallbackFonts, kPdfFallbackFontCount);
}

}  // namespace qv
