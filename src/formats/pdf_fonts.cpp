/*
 * Loads the four faces of a PDF typeface family, and the fallback faces searched for characters
 * the family lacks. Each face is a cairo font face paired with a HarfBuzz font over one FreeType
 * face. load_pdf_font_family loads the four faces from memory at once but only records the
 * fallbacks: compiled-in Brotli streams first, then system font files. The lookups take the
 * family's own face when it has a character. Otherwise they walk the fallbacks in order, reading a
 * file's character map before loading it and unpacking or loading each fallback at most once,
 * filling that state lazily from const methods.
 */
#include "formats/pdf_fonts.h"

#include <brotli/decode.h>
#include <cairo-ft.h>
#include <hb-ft.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/pdf_system_fonts.h"
#include "formats/pdf_texts.h"

namespace qv {

// One FreeType library per family; each face keeps it alive, because cairo
// may hold a face (and so its FT_Face) after the family is gone.
struct FreeTypeLibrary {
  // Null when FT_Init_FreeType failed; the destructor then does nothing.
  FT_Library handle = nullptr;
  ~FreeTypeLibrary() {
    if (handle) FT_Done_FreeType(handle);
  }
};

namespace {

// Names of the four faces in the order of faces_, used in load error messages.
constexpr const char* kFaceNames[4] = {"Regular", "Bold", "Italic", "Bold Italic"};

// Attached to a cairo face as user data and deleted when cairo destroys that face, so the FT_Face,
// the bytes it reads and its library outlive the family if cairo still holds the face.
struct LoadedFace {
  std::shared_ptr<FreeTypeLibrary> library;
  std::vector<unsigned char> unpacked;  // the font file, for a face unpacked from a Brotli stream
  FT_Face face = nullptr;
  ~LoadedFace() {
    // Runs in the destructor body, before unpacked and library are destroyed, so the face is
    // closed while its bytes and library still exist.
    if (face) FT_Done_Face(face);
  }
};

// Only its address matters: it is the key for the LoadedFace attached to each cairo face.
const cairo_user_data_key_t kLoadedFaceKey{};

void destroy_loaded_face(void* data) { delete static_cast<LoadedFace*>(data); }

std::string freetype_error_text(FT_Error error) {
  const char* text = FT_Error_String(error);
  // FT_Error_String can return null; the message then gives the error number.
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
    // Each pass grows the buffer to twice what is decoded so far, at least 1 MiB: 0 → 1 MiB, then
    // 1 MiB decoded → 2 MiB.
    out.resize(std::max<std::size_t>(done * 2, std::size_t{1} << 20));
    std::size_t available_out = out.size() - done;
    std::uint8_t* next_out = out.data() + done;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    // Trims the unused tail, so out.size() is the decoded byte count before the next pass doubles
    // it.
    out.resize(out.size() - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // A stream that is corrupt or ends early stops with an error or a need for more input; both give
  // an empty result, which callers take as failure.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) out.clear();
  return out;
}

// Where a face's font file is: bytes in memory (kept alive by the face when
// `unpacked` holds them), or a file of the system.
struct FontSource {
  PdfFontBytes bytes{};
  std::vector<unsigned char> unpacked;
  std::string path;
};

// A cairo face, with its HarfBuzz font, over the font file of `source`.
Result<PdfDrawingFace> load_face(const std::shared_ptr<FreeTypeLibrary>& library, FontSource source, const char* name) {
  // The unique_ptr owns the face until cairo does, so each early return frees the FreeType face
  // and its bytes.
  auto loaded = std::make_unique<LoadedFace>();
  loaded->library = library;
  loaded->unpacked = std::move(source.unpacked);
  FT_Error error = 0;
  if (!source.path.empty()) {
    error = FT_New_Face(library->handle, source.path.c_str(), 0, &loaded->face);
  } else {
    // Unpacked bytes take precedence over source.bytes. FT_New_Memory_Face reads the memory in
    // place, so it must live as long as the face: here either in loaded itself or in compiled-in
    // data.
    const unsigned char* data = loaded->unpacked.empty() ? source.bytes.data : loaded->unpacked.data();
    const std::size_t size = loaded->unpacked.empty() ? source.bytes.size : loaded->unpacked.size();
    error = FT_New_Memory_Face(library->handle, data, static_cast<FT_Long>(size), 0, &loaded->face);
  }
  if (error) {
    // Keeps ~LoadedFace from calling FT_Done_Face on a face that was never opened.
    loaded->face = nullptr;
    return Result<PdfDrawingFace>::failure(pdf_texts::font_not_loaded(name, freetype_error_text(error)));
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(loaded->face, 0);
  // If attaching fails, destroying the cairo face does not free loaded; the unique_ptr does on
  // return.
  if (cairo_font_face_set_user_data(face, &kLoadedFaceKey, loaded.get(), destroy_loaded_face) != CAIRO_STATUS_SUCCESS) {
    const std::string reason = cairo_status_to_string(cairo_font_face_status(face));
    cairo_font_face_destroy(face);
    return Result<PdfDrawingFace>::failure(pdf_texts::font_not_loaded(name, reason));
  }
  PdfDrawingFace drawing;
  drawing.cairo = face;
  drawing.glyphs = loaded->face;
  // A color font with fixed-size strikes has bitmap glyphs, such as emoji pictures.
  drawing.pictures = FT_HAS_COLOR(loaded->face) && loaded->face->num_fixed_sizes > 0;
  // HarfBuzz reads the face's tables through FreeType and measures in font
  // units, so it never depends on the size cairo sets on the shared face.
  hb_face_t* tables = hb_ft_face_create_referenced(loaded->face);
  drawing.shaper = hb_font_create(tables);
  hb_face_destroy(tables);
  // A scale equal to units per em makes HarfBuzz positions come out in font units; a face
  // reporting 0 units gets 1000.
  const int units = static_cast<int>(loaded->face->units_per_EM ? loaded->face->units_per_EM : 1000);
  hb_font_set_scale(drawing.shaper, units, units);
  // From here on, destroy_loaded_face deletes it when cairo drops the face.
  loaded.release();  // now owned by the cairo face
  return drawing;
}

void release_face(PdfDrawingFace& face) {
  if (face.shaper) hb_font_destroy(face.shaper);
  if (face.cairo) cairo_font_face_destroy(face.cairo);
  // Resetting to an empty face makes a second release do nothing.
  face = PdfDrawingFace{};
}

// The characters of the font file at `path`, as sorted ranges; none when the
// file cannot be read.
std::vector<std::pair<char32_t, char32_t>> read_coverage(FT_Library library, const std::string& path) {
  std::vector<std::pair<char32_t, char32_t>> ranges;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) return ranges;
  FT_UInt glyph = 0;
  // FreeType reports glyph 0 when the map is exhausted. Consecutive codes merge: 0x41, 0x42, 0x43
  // give the single range {0x41, 0x43}.
  for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph)) {
    const auto c = static_cast<char32_t>(code);
    if (!ranges.empty() && ranges.back().second + 1 == c) {
      ranges.back().second = c;
    } else {
      ranges.emplace_back(c, c);
    }
  }
  FT_Done_Face(face);
  // may_have searches with upper_bound, which needs the ranges sorted.
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

}  // namespace

PdfFontFamily::PdfFontFamily(PdfFontFamily&& other) noexcept {
  // Leaves other without a library and with empty faces, so its destructor releases nothing this
  // family now holds; regular_bytes_ only points to bytes, so a copy suffices.
  library_ = std::exchange(other.library_, {});
  for (int i = 0; i < 4; ++i) faces_[i] = std::exchange(other.faces_[i], PdfDrawingFace{});
  regular_bytes_ = other.regular_bytes_;
  picture_text_face_ = std::exchange(other.picture_text_face_, PdfDrawingFace{});
  fallbacks_ = std::exchange(other.fallbacks_, {});
}

PdfFontFamily& PdfFontFamily::operator=(PdfFontFamily&& other) noexcept {
  if (this != &other) {
    // Releases this family's own faces before taking the other's.
    release();
    library_ = std::exchange(other.library_, {});
    for (int i = 0; i < 4; ++i) faces_[i] = std::exchange(other.faces_[i], PdfDrawingFace{});
    regular_bytes_ = other.regular_bytes_;
    picture_text_face_ = std::exchange(other.picture_text_face_, PdfDrawingFace{});
    fallbacks_ = std::exchange(other.fallbacks_, {});
  }
  return *this;
}

PdfFontFamily::~PdfFontFamily() { release(); }

void PdfFontFamily::release() {
  for (PdfDrawingFace& face : faces_) release_face(face);
  release_face(picture_text_face_);
  for (Fallback& fallback : fallbacks_) release_face(fallback.face);
  fallbacks_.clear();
  // The library goes last. Cairo faces still alive elsewhere keep it through their LoadedFace's
  // shared_ptr.
  library_.reset();
}

bool PdfFontFamily::may_have(Fallback& fallback, char32_t code_point) const {
  // A compiled-in fallback has no file map to read, and a tried one has a face that answers, so
  // both pass here and are decided by the face itself.
  if (fallback.path.empty() || fallback.tried) return true;
  if (!fallback.coverage_read) {
    fallback.coverage_read = true;
    fallback.coverage = read_coverage(library_->handle, fallback.path);
  }
  const auto after = std::upper_bound(fallback.coverage.begin(), fallback.coverage.end(),
                                      std::pair<char32_t, char32_t>{code_point, U'\U0010FFFF'});
  // Searching for {c, U+10FFFF} lands after every range starting at or before c. With ranges
  // {0x41,0x5A}, {0x61,0x7A} and c = 0x50, after is the second range; the first ends at 0x5A ≥
  // 0x50, so the result is true.
  return after != fallback.coverage.begin() && std::prev(after)->second >= code_point;
}

const PdfDrawingFace& PdfFontFamily::fallback_face(Fallback& fallback) const {
  if (!fallback.tried) {
    // Set before loading, so a failed unpack or load leaves an empty face that is never retried.
    fallback.tried = true;
    FontSource source;
    if (fallback.path.empty()) {
      source.unpacked = unpack(fallback.packed);
    } else {
      source.path = fallback.path;
    }
    if (!source.unpacked.empty() || !source.path.empty()) {
      auto face = load_face(library_, std::move(source), "Fallback");
      if (face) fallback.face = face.value();
    }
    // Once the face is tried, the map is no longer consulted, so its ranges are dropped.
    fallback.coverage.clear();
  }
  return fallback.face;
}

const PdfDrawingFace& PdfFontFamily::picture_text_face() const {
  // Loaded once, as a cairo face apart from faces_[0], over the regular font's bytes. When loading
  // fails, the regular face is returned and the load is tried again on the next call.
  if (picture_text_face_.cairo == nullptr && library_) {
    FontSource source;
    source.bytes = regular_bytes_;
    auto face = load_face(library_, std::move(source), kFaceNames[0]);
    if (!face) return faces_[0];
    picture_text_face_ = face.value();
  }
  return picture_text_face_.cairo ? picture_text_face_ : faces_[0];
}

std::size_t PdfFontFamily::fallbacks_loaded() const {
  return static_cast<std::size_t>(
      std::count_if(fallbacks_.begin(), fallbacks_.end(), [](const Fallback& f) { return f.face.cairo != nullptr; }));
}

const PdfDrawingFace* PdfFontFamily::drawing_face(PdfFace which, char32_t code_point) const {
  const PdfDrawingFace& own = faces_[static_cast<int>(which)];
  // ASCII always goes to the family's own face without searching the fallbacks.
  if (code_point < 0x80 || own.has(code_point)) return &own;
  return drawing_face_for_all(which, {code_point});
}

const PdfDrawingFace* PdfFontFamily::drawing_face_for_all(PdfFace which,
                                                          const std::vector<char32_t>& code_points) const {
  const auto has_all = [&](const PdfDrawingFace& face) {
    return std::all_of(code_points.begin(), code_points.end(), [&](char32_t c) { return face.has(c); });
  };
  const PdfDrawingFace& own = faces_[static_cast<int>(which)];
  if (has_all(own)) return &own;
  // Fallbacks are tried in the order recorded, compiled-in streams before system files. The first
  // whose face has every code point wins, so the whole sequence is drawn in one face; null when
  // none has them all.
  for (Fallback& fallback : fallbacks_) {
    // (A file's character map answers before its face is loaded.)
    if (!std::all_of(code_points.begin(), code_points.end(), [&](char32_t c) { return may_have(fallback, c); })) {
      continue;
    }
    const PdfDrawingFace& face = fallback_face(fallback);
    if (has_all(face)) return &face;
  }
  return nullptr;
}

const PdfDrawingFace* PdfFontFamily::picture_face_for_all(const std::vector<char32_t>& code_points) const {
  // Only system files are searched, and a face qualifies only with bitmap glyphs for every code
  // point.
  for (Fallback& fallback : fallbacks_) {
    // (The compiled-in typefaces are outlines; a file's character map
    // answers before its face is loaded.)
    if (fallback.path.empty() ||
        !std::all_of(code_points.begin(), code_points.end(), [&](char32_t c) { return may_have(fallback, c); })) {
      continue;
    }
    const PdfDrawingFace& face = fallback_face(fallback);
    if (face.pictures && std::all_of(code_points.begin(), code_points.end(), [&](char32_t c) { return face.has(c); })) {
      return &face;
    }
  }
  return nullptr;
}

cairo_font_face_t* PdfFontFamily::face_for(PdfFace which, char32_t code_point) const {
  const PdfDrawingFace* face = drawing_face(which, code_point);
  // When no face has the character, face(which) gives the cairo face.
  return face ? face->cairo : this->face(which);
}

std::pair<const PdfDrawingFace*, char32_t> PdfFontFamily::replacement(PdfFace which) const {
  constexpr char32_t kReplacementCharacter = 0xFFFD;
  // When neither the family nor any fallback has U+FFFD, own(which) draws it anyway.
  if (const PdfDrawingFace* face = drawing_face(which, kReplacementCharacter)) return {face, kReplacementCharacter};
  return {&own(which), kReplacementCharacter};
}

Result<PdfFontFamily> load_pdf_font_family(const PdfFontBytes (&faces)[4], const PdfFontBytes* fallbacks,
                                           std::size_t fallback_count, std::vector<std::string> fallback_files) {
  PdfFontFamily family;
  family.library_ = std::make_shared<FreeTypeLibrary>();
  // Nulling the handle on failure keeps ~FreeTypeLibrary from freeing a library that was never
  // created.
  if (FT_Error error = FT_Init_FreeType(&family.library_->handle); error) {
    family.library_->handle = nullptr;
    return Result<PdfFontFamily>::failure(pdf_texts::font_not_loaded(kFaceNames[0], freetype_error_text(error)));
  }
  for (int i = 0; i < 4; ++i) {
    FontSource source;
    source.bytes = faces[i];
    auto face = load_face(family.library_, std::move(source), kFaceNames[i]);
    // Fails on the first face that does not load; the faces already loaded are freed when the
    // local family is destroyed.
    if (!face) return Result<PdfFontFamily>::failure(face.message());
    family.faces_[i] = face.value();
  }
  family.regular_bytes_ = faces[0];
  // Fallbacks are only recorded here; nothing is unpacked or opened until a character needs them.
  for (std::size_t i = 0; i < fallback_count; ++i) {
    PdfFontFamily::Fallback fallback;
    fallback.packed = fallbacks[i];
    family.fallbacks_.push_back(std::move(fallback));
  }
  for (std::string& path : fallback_files) {
    PdfFontFamily::Fallback fallback;
    fallback.path = std::move(path);
    family.fallbacks_.push_back(std::move(fallback));
  }
  return family;
}

Result<PdfFontFamily> load_roboto_family() {
  static const PdfFontBytes roboto[4] = {kRoboto_regular, kRoboto_bold, kRoboto_italic, kRoboto_bold_italic};
  return load_pdf_font_family(roboto, kPdfFallbackFonts, kPdfFallbackFontCount, pdf_system_fallback_files());
}

}  // namespace qv
