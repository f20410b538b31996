#include "formats/pdf_text_shaping.h"

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/utf8.h"
#include "formats/pdf_code_points.h"

namespace qv {
namespace {

constexpr char32_t kSoftHyphen = 0x00AD;
constexpr char32_t kReplacementMark = 0xFFFD;
constexpr char32_t kZeroWidthJoiner = 0x200D;

// U+FDD0 to U+FDEF and the last two code points of every plane: valid in
// UTF-8, but refused by cairo in a text.
bool is_noncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// Latin, Greek and Cyrillic letters without combining marks, and the common
// punctuation and currency signs: drawn one glyph after another.
bool is_simple_code_point(char32_t c) {
  return (c < 0x0300 && c != kSoftHyphen) || (c >= 0x0370 && c < 0x0483) || (c >= 0x048A && c < 0x0530) || (c >= 0x2010 && c < 0x2028) ||
         (c >= 0x2030 && c < 0x205F) || (c >= 0x20A0 && c < 0x20C0);
}

bool is_default_ignorable(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool is_real_script(UScriptCode script) { return script != USCRIPT_COMMON && script != USCRIPT_INHERITED; }

// A line's code points with the UTF-8 offset of each (and of the end).
struct LineText {
  std::vector<char32_t> code_points;
  // What each is drawn as: the replacement mark for a noncharacter and for
  // one no face has, a hyphen for the soft hyphen a line was broken at.
  std::vector<char32_t> drawn;
  std::vector<std::size_t> offsets;
  std::string utf8;  // the text the PDF holds: the line's, with the mark for a noncharacter
};

LineText line_text(std::string_view line, bool hyphenated) {
  LineText text;
  text.code_points = decode_utf8(line);
  text.drawn = text.code_points;
  for (char32_t& c : text.drawn) {
    if (is_noncharacter(c)) c = kReplacementMark;
  }
  if (hyphenated && !text.drawn.empty() && text.drawn.back() == kSoftHyphen) text.drawn.back() = U'-';
  for (std::size_t i = 0; i < text.code_points.size(); ++i) {
    text.offsets.push_back(text.utf8.size());
    append_utf8(text.utf8, text.drawn[i] == kReplacementMark ? kReplacementMark : text.code_points[i]);
  }
  text.offsets.push_back(text.utf8.size());
  return text;
}

// A stretch of one bidi run that one face draws, in one script.
struct Segment {
  std::size_t begin = 0, end = 0;
  const PdfDrawingFace* face = nullptr;
  UScriptCode script = USCRIPT_COMMON;
};

// Whether `c` goes with the stretch before it whenever that stretch's face
// has it: invisible joiners and selectors, combining marks and emoji
// modifiers (they belong to the character before them), punctuation and
// spaces other than the plain space. Letters, digits, symbols and the plain
// space go to the first face that has them: a line's words and the spaces
// between them are then as wide as each measured alone, which wrapping
// relies on.
bool joins_previous(char32_t c, UScriptCode script) {
  const auto code = static_cast<UChar32>(c);
  if (c == U' ') return false;
  return is_default_ignorable(c) || script == USCRIPT_INHERITED || u_hasBinaryProperty(code, UCHAR_EMOJI_MODIFIER) ||
         u_isUWhiteSpace(code) || u_ispunct(code);
}

UScriptCode script_of(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
  return U_SUCCESS(status) ? script : USCRIPT_COMMON;
}

// The letters of `script` from `from` on, up to the next space or letter of
// another script (or `end`), and where that stretch ends: the stretch of a
// word that one face should draw whole. (A word, not more: a word is
// measured alone when a line wraps, and must get the same face in the line.)
struct ScriptStretch {
  std::size_t end = 0;
  std::vector<char32_t> letters;  // sorted, each once
};
ScriptStretch script_stretch(const std::vector<char32_t>& code_points, std::size_t from, std::size_t end,
                             UScriptCode script) {
  ScriptStretch stretch;
  std::size_t i = from;
  for (; i < end && code_points[i] != U' '; ++i) {
    const UScriptCode other = script_of(code_points[i]);
    if (other == script) {
      stretch.letters.push_back(code_points[i]);
    } else if (is_real_script(other)) {
      break;
    }
  }
  stretch.end = i;
  std::sort(stretch.letters.begin(), stretch.letters.end());
  stretch.letters.erase(std::unique(stretch.letters.begin(), stretch.letters.end()), stretch.letters.end());
  return stretch;
}

// Whether the user-perceived character `code_points` is an emoji sequence
// that stands for one picture: joined emoji (a family), a flag (two
// regional indicators, or tag characters), a keycap, an emoji with a skin
// tone, or a character asked to show as emoji (U+FE0F).
bool is_emoji_sequence(const std::vector<char32_t>& code_points) {
  if (code_points.size() < 2) return false;
  int regional_indicators = 0;
  for (char32_t c : code_points) {
    if (c == kZeroWidthJoiner || c == 0xFE0F || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) ||
        (c >= 0xE0020 && c <= 0xE007F)) {
      return true;
    }
    if (c >= 0x1F1E6 && c <= 0x1F1FF) ++regional_indicators;
  }
  return regional_indicators == 2;
}

// Where an emoji sequence starting at `i` ends, when a face of pictures has
// all of it (that face then draws it whole, as its one picture); `i` itself
// when not.
std::size_t emoji_sequence_end(const PdfFontFamily& fonts, const LineText& text, std::size_t i, std::size_t end,
                               const std::vector<std::size_t>& grapheme_ends, const PdfDrawingFace*& face) {
  const auto next = std::upper_bound(grapheme_ends.begin(), grapheme_ends.end(), i);
  const std::size_t stop = next == grapheme_ends.end() ? end : std::min(*next, end);
  const std::vector<char32_t> sequence(text.drawn.begin() + static_cast<std::ptrdiff_t>(i),
                                       text.drawn.begin() + static_cast<std::ptrdiff_t>(stop));
  if (!is_emoji_sequence(sequence)) return i;
  std::vector<char32_t> needed;
  for (char32_t c : sequence) {
    if (!is_default_ignorable(c)) needed.push_back(c);
  }
  face = fonts.picture_face_for_all(needed);
  return face != nullptr ? stop : i;
}

// Splits [begin, end) into segments by face and script, in logical order.
// The letters of one script in a word go to the first face that has them
// all, so that a word is not split between faces (its letters would not
// join), unless no face has them all.
std::vector<Segment> segments_of(const PdfFontFamily& fonts, PdfFace which, LineText& text, std::size_t begin,
                                 std::size_t end) {
  std::vector<Segment> segments;
  // The stretch of letters of one script being drawn, and the face that has
  // them all (nullptr: none has).
  UScriptCode run_script = USCRIPT_COMMON;
  std::size_t run_end = begin;
  const PdfDrawingFace* run_face = nullptr;
  // Where each user-perceived character ends, for emoji sequences (found
  // only in a line that may hold one).
  const bool emoji_possible =
      std::any_of(text.drawn.begin() + static_cast<std::ptrdiff_t>(begin),
                  text.drawn.begin() + static_cast<std::ptrdiff_t>(end), [](char32_t c) {
                    return c == kZeroWidthJoiner || c == 0xFE0F || c == 0x20E3 || c >= 0x1F000;
                  });
  std::vector<std::size_t> grapheme_ends;
  if (emoji_possible) {
    grapheme_ends = grapheme_starts(text.drawn);
    grapheme_ends.erase(grapheme_ends.begin());
  }
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = text.drawn[i];
    if (emoji_possible && (i == 0 || std::binary_search(grapheme_ends.begin(), grapheme_ends.end(), i))) {
      const PdfDrawingFace* picture_face = nullptr;
      const std::size_t sequence_end = emoji_sequence_end(fonts, text, i, end, grapheme_ends, picture_face);
      if (sequence_end > i) {
        segments.push_back(Segment{i, sequence_end, picture_face, USCRIPT_COMMON});
        i = sequence_end - 1;
        continue;
      }
    }
    const UScriptCode script = script_of(c);
    const bool real = is_real_script(script);
    const auto fits = [&](const Segment& last) {
      return !real || !is_real_script(last.script) || last.script == script;
    };
    // (A character joined to the one before it by a zero width joiner, as
    // in an emoji sequence, stays in its face where that face has it.)
    const bool joined = i > begin && text.drawn[i - 1] == kZeroWidthJoiner;
    // (A face of pictures takes only joiners and selectors so: its '#' or
    // digits would be pictures.)
    if (!segments.empty() && (joins_previous(c, script) || joined) &&
        (is_default_ignorable(c) || (!segments.back().face->pictures && segments.back().face->has(c)))) {
      segments.back().end = i + 1;
      continue;
    }
    const PdfDrawingFace* face = nullptr;
    if (real) {
      if (script != run_script || i >= run_end) {
        const ScriptStretch stretch = script_stretch(text.drawn, i, end, script);
        run_script = script;
        run_end = stretch.end;
        run_face = fonts.drawing_face_for_all(which, stretch.letters);
      }
      if (run_face != nullptr && run_face->has(c)) face = run_face;
    }
    if (face == nullptr) face = fonts.drawing_face(which, c);
    if (face == nullptr && is_default_ignorable(c)) face = &fonts.own(which);
    if (face == nullptr) {
      const auto [mark_face, mark] = fonts.replacement(which);
      face = mark_face;
      text.drawn[i] = mark;
    }
    if (!segments.empty() && segments.back().face == face && fits(segments.back())) {
      if (real) segments.back().script = script;
      segments.back().end = i + 1;
      continue;
    }
    segments.push_back(Segment{i, i + 1, face, real ? script : USCRIPT_COMMON});
  }
  return segments;
}

// Shapes one segment into a run placed from `pen` (points), and moves the pen
// past it; widens `line`'s ink to the run's.
PdfGlyphRun shape_segment(const PdfFontFamily& fonts, const LineText& text, const Segment& segment,
                          bool right_to_left, double size, double& pen, PdfShapedLine& line) {
  PdfGlyphRun run;
  run.face = segment.face->cairo;
  run.drawing_face = segment.face;
  const std::size_t text_begin = text.offsets[segment.begin];
  run.text = text.utf8.substr(text_begin, text.offsets[segment.end] - text_begin);

  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.drawn.data()),
                      static_cast<int>(text.drawn.size()), static_cast<unsigned>(segment.begin),
                      static_cast<int>(segment.end - segment.begin));
  hb_buffer_set_direction(buffer, right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  // Joiners and selectors draw nothing; their text joins the cluster before them.
  hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(segment.face->shaper, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
  int units = 1000;
  hb_font_get_scale(segment.face->shaper, &units, nullptr);
  const double scale = size / (units > 0 ? units : 1000);

  // HarfBuzz's clusters (a letter with its marks, a ligature), in glyph order.
  struct Cluster {
    std::size_t start = 0;  // its first code point
    int glyphs = 0;
    double left = 0, width = 0;  // points
    std::size_t from = 0, to = 0;  // the code points whose text it stands for
  };
  std::vector<Cluster> clusters;
  std::vector<hb_position_t> advances;  // each glyph's, in font units
  for (unsigned g = 0; g < count; ++g) {
    run.glyphs.push_back(cairo_glyph_t{infos[g].codepoint, pen + positions[g].x_offset * scale,
                                       -positions[g].y_offset * scale});
    hb_glyph_extents_t ink;
    if (hb_font_get_glyph_extents(segment.face->shaper, infos[g].codepoint, &ink) && ink.height != 0) {
      const double top = (ink.y_bearing + positions[g].y_offset) * scale;
      line.ink_above = std::max(line.ink_above, top);
      line.ink_below = std::max(line.ink_below, -(top + ink.height * scale));
    }
    const std::size_t start = std::clamp<std::size_t>(infos[g].cluster, segment.begin, segment.end - 1);
    if (g == 0 || start != clusters.back().start) clusters.push_back(Cluster{start, 0, pen, 0, 0, 0});
    ++clusters.back().glyphs;
    const double advance = positions[g].x_advance * scale;
    pen += advance;
    clusters.back().width += advance;
    advances.push_back(positions[g].x_advance);
  }
  hb_buffer_destroy(buffer);

  // Each cluster's text runs from its first code point to the next cluster's
  // (in logical order); the first takes any text before it.
  std::vector<std::size_t> sorted;
  for (const Cluster& cluster : clusters) sorted.push_back(cluster.start);
  std::sort(sorted.begin(), sorted.end());
  const bool distinct = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  if (!distinct || clusters.empty()) {
    // Clusters out of order: the run's text and glyphs as one cluster.
    run.clusters = {cairo_text_cluster_t{static_cast<int>(run.text.size()), static_cast<int>(run.glyphs.size())}};
    if (segment.face->pictures && !run.glyphs.empty()) {
      run.text_over = {PdfGlyphRun::TextOver{run.glyphs.front().x, pen - run.glyphs.front().x, run.text}};
      run.text_face = &fonts.picture_text_face();
    }
    return run;
  }
  for (Cluster& cluster : clusters) {
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), cluster.start);
    cluster.from = at == sorted.begin() ? segment.begin : *at;
    cluster.to = at + 1 == sorted.end() ? segment.end : *(at + 1);
  }
  const auto bytes = [&](std::size_t from, std::size_t to) {
    return static_cast<int>(text.offsets[to] - text.offsets[from]);
  };
  const FT_UInt blank = FT_Get_Char_Index(segment.face->glyphs, U' ');

  if (right_to_left && !segment.face->pictures && blank != 0) {
    // A reader of the PDF spreads the text of a glyph (or of a group of
    // glyphs) over it from left to right, which reverses a right-to-left
    // letter and its points (or the letters of a ligature). So each
    // cluster's widest glyph (its letter) stands for its first character
    // alone, its other glyphs (the points) for no text, and each further
    // character is an invisible glyph (the face's space) just left of the
    // cluster, where a right-to-left reading meets it next.
    const double nudge = size / 100;
    std::vector<cairo_glyph_t> glyphs;
    std::size_t g = 0;
    for (const Cluster& cluster : clusters) {
      for (std::size_t j = cluster.to; j-- > cluster.from + 1;) {
        glyphs.push_back(cairo_glyph_t{blank, cluster.left - static_cast<double>(j - cluster.from) * nudge, 0});
        run.clusters.push_back(cairo_text_cluster_t{bytes(j, j + 1), 1});
      }
      std::size_t letter = g;
      for (std::size_t k = g; k < g + static_cast<std::size_t>(cluster.glyphs); ++k) {
        if (advances[k] > advances[letter]) letter = k;
      }
      const int before = static_cast<int>(letter - g), after = cluster.glyphs - before - 1;
      if (before > 0) run.clusters.push_back(cairo_text_cluster_t{0, before});
      run.clusters.push_back(cairo_text_cluster_t{bytes(cluster.from, cluster.from + 1), 1});
      if (after > 0) run.clusters.push_back(cairo_text_cluster_t{0, after});
      glyphs.insert(glyphs.end(), run.glyphs.begin() + static_cast<std::ptrdiff_t>(g),
                    run.glyphs.begin() + static_cast<std::ptrdiff_t>(g + cluster.glyphs));
      g += static_cast<std::size_t>(cluster.glyphs);
    }
    run.glyphs = std::move(glyphs);
  } else {
    for (const Cluster& cluster : clusters) {
      run.clusters.push_back(cairo_text_cluster_t{bytes(cluster.from, cluster.to), cluster.glyphs});
      if (segment.face->pictures) {
        run.text_over.push_back(PdfGlyphRun::TextOver{
            cluster.left, cluster.width,
            text.utf8.substr(text.offsets[cluster.from], text.offsets[cluster.to] - text.offsets[cluster.from])});
      }
    }
    if (!run.text_over.empty()) run.text_face = &fonts.picture_text_face();
  }
  // cairo lists clusters in text order; right to left, they take the glyphs
  // from the end.
  if (right_to_left) {
    std::reverse(run.clusters.begin(), run.clusters.end());
    run.cluster_flags = CAIRO_TEXT_CLUSTER_FLAG_BACKWARD;
  }
  return run;
}

// The line as UTF-16 for ICU, with the code point of each unit.
std::vector<UChar> utf16_of(const std::vector<char32_t>& code_points, std::vector<std::size_t>& code_point_of_unit) {
  std::vector<UChar> units;
  for (std::size_t i = 0; i < code_points.size(); ++i) {
    const auto c = static_cast<UChar32>(code_points[i]);
    if (c > 0xFFFF) {
      units.push_back(U16_LEAD(c));
      units.push_back(U16_TRAIL(c));
      code_point_of_unit.insert(code_point_of_unit.end(), {i, i});
    } else {
      units.push_back(static_cast<UChar>(c));
      code_point_of_unit.push_back(i);
    }
  }
  return units;
}

struct BidiRun {
  std::size_t begin, end;  // code points
  bool right_to_left;
};

// The line's directional runs in visual order, from left to right.
std::vector<BidiRun> bidi_runs(const std::vector<char32_t>& code_points, bool right_to_left) {
  std::vector<std::size_t> code_point_of_unit;
  const std::vector<UChar> units = utf16_of(code_points, code_point_of_unit);
  std::vector<BidiRun> runs;
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(units.size()), 0, &status);
  if (U_SUCCESS(status)) {
    ubidi_setPara(bidi, units.data(), static_cast<int32_t>(units.size()), right_to_left ? 1 : 0, nullptr, &status);
  }
  const int32_t count = U_SUCCESS(status) ? ubidi_countRuns(bidi, &status) : 0;
  for (int32_t r = 0; U_SUCCESS(status) && r < count; ++r) {
    int32_t start = 0, length = 0;
    const UBiDiDirection direction = ubidi_getVisualRun(bidi, r, &start, &length);
    if (length <= 0) continue;
    runs.push_back(BidiRun{code_point_of_unit[start], code_point_of_unit[start + length - 1] + 1,
                           direction == UBIDI_RTL});
  }
  if (bidi) ubidi_close(bidi);
  if (U_FAILURE(status)) runs = {BidiRun{0, code_points.size(), false}};
  return runs;
}

// Writes each picture cluster's text as one glyph that draws nothing (the
// text face's space), stretched to the cluster's width, so that a reader of
// the PDF finds the text where the picture stands.
void draw_text_over(cairo_t* cr, const PdfGlyphRun& run, double x, double baseline, double size) {
  const PdfDrawingFace& face = *run.text_face;
  const FT_UInt blank = FT_Get_Char_Index(face.glyphs, U' ');
  const hb_position_t blank_advance = hb_font_get_glyph_h_advance(face.shaper, blank);
  int units = 1000;
  hb_font_get_scale(face.shaper, &units, nullptr);
  if (blank == 0 || blank_advance <= 0 || units <= 0) return;
  cairo_set_font_face(cr, face.cairo);
  for (const PdfGlyphRun::TextOver& over : run.text_over) {
    if (over.text.empty()) continue;
    const double width = std::max(over.width, size * 0.01);
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, width * units / blank_advance, size);
    cairo_set_font_matrix(cr, &matrix);
    const cairo_glyph_t glyph{blank, x + over.x, baseline};
    const cairo_text_cluster_t cluster{static_cast<int>(over.text.size()), 1};
    cairo_show_text_glyphs(cr, over.text.data(), static_cast<int>(over.text.size()), &glyph, 1, &cluster, 1,
                           static_cast<cairo_text_cluster_flags_t>(0));
  }
  cairo_set_font_size(cr, size);
}

}  // namespace

bool pdf_text_is_simple(const PdfFontFamily& fonts, PdfFace which, std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return true;
  const PdfDrawingFace& own = fonts.own(which);
  for (char32_t c : decode_utf8(text)) {
    if (!is_simple_code_point(c) || (c >= 0x80 && !own.has(c))) return false;
  }
  return true;
}

bool pdf_paragraph_is_right_to_left(std::string_view paragraph) {
  std::vector<std::size_t> ignored;
  const std::vector<UChar> units = utf16_of(decode_utf8(paragraph), ignored);
  return ubidi_getBaseDirection(units.data(), static_cast<int32_t>(units.size())) == UBIDI_RTL;
}

PdfShapedLine shape_pdf_line(const PdfFontFamily& fonts, PdfFace which, double size, std::string_view line,
                             bool right_to_left, bool hyphenated) {
  PdfShapedLine shaped;
  LineText text = line_text(line, hyphenated);
  if (text.code_points.empty()) return shaped;
  double pen = 0;
  // Placed from left to right, each run with where its text begins.
  std::vector<std::pair<std::size_t, PdfGlyphRun>> placed;
  for (const BidiRun& bidi : bidi_runs(text.code_points, right_to_left)) {
    std::vector<Segment> segments = segments_of(fonts, which, text, bidi.begin, bidi.end);
    if (bidi.right_to_left) std::reverse(segments.begin(), segments.end());
    for (const Segment& segment : segments) {
      PdfGlyphRun run = shape_segment(fonts, text, segment, bidi.right_to_left, size, pen, shaped);
      if (!run.glyphs.empty()) placed.emplace_back(segment.begin, std::move(run));
    }
  }
  // Drawn in the order of their text, so that a reader taking the text in
  // the order it is drawn gets it as written.
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [begin, run] : placed) shaped.runs.push_back(std::move(run));
  shaped.width = pen;
  return shaped;
}

void draw_pdf_shaped_line(cairo_t* cr, const PdfShapedLine& line, double x, double baseline, double size,
                          PdfPictureGlyphs& pictures) {
  std::vector<cairo_glyph_t> placed;
  for (const PdfGlyphRun& run : line.runs) {
    const PdfDrawingFace& face = *run.drawing_face;
    if (face.pictures && std::all_of(run.glyphs.begin(), run.glyphs.end(), [&](const cairo_glyph_t& glyph) {
          return pictures.has(face, glyph.index);
        })) {
      for (const cairo_glyph_t& glyph : run.glyphs) pictures.draw(cr, face, glyph.index, x + glyph.x, baseline + glyph.y, size);
      draw_text_over(cr, run, x, baseline, size);
      continue;
    }
    placed = run.glyphs;
    for (cairo_glyph_t& glyph : placed) {
      glyph.x += x;
      glyph.y += baseline;
    }
    cairo_set_font_face(cr, run.face);
    cairo_set_font_size(cr, size);
    cairo_show_text_glyphs(cr, run.text.data(), static_cast<int>(run.text.size()), placed.data(),
                           static_cast<int>(placed.size()), run.clusters.data(), static_cast<int>(run.clusters.size()),
                           run.cluster_flags);
    if (!run.text_over.empty()) draw_text_over(cr, run, x, baseline, size);
  }
}

}  // namespace qv
