// Text set as written for the PDF writer: one line of a cell in reading
// order by the Unicode bidirectional algorithm (ICU), split into stretches
// that one face draws, each shaped by HarfBuzz (joined Arabic letters,
// Indic and Thai clusters, kerning), and a character no face has drawn as
// the replacement mark. Each stretch keeps its text in logical order with
// cairo's clusters, one character (or ligature) a cluster, so a reader of
// the PDF extracts the text as written, a mark after its letter. A face
// whose glyphs are pictures (colour emoji) puts no text in the PDF, so its
// stretch also gets the same text as invisible glyphs over the pictures.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>
#include <vector>

#include "formats/pdf_fonts.h"
#include "formats/pdf_picture_glyphs.h"

namespace qv {

// Glyphs of one face, placed from the line's start (x from 0, on the
// baseline at y 0, in points), with the text they stand for.
struct PdfGlyphRun {
  cairo_font_face_t* face = nullptr;
  const PdfDrawingFace* drawing_face = nullptr;  // the same face, with its glyphs
  std::vector<cairo_glyph_t> glyphs;
  std::string text;  // UTF-8, in logical order
  std::vector<cairo_text_cluster_t> clusters;
  cairo_text_cluster_flags_t cluster_flags = static_cast<cairo_text_cluster_flags_t>(0);
  // For a face of pictures: each cluster's text over its place (points from
  // the line's start), written as an invisible glyph of `text_face`.
  struct TextOver {
    double x = 0, width = 0;
    std::string text;
  };
  std::vector<TextOver> text_over;
  const PdfDrawingFace* text_face = nullptr;
};

struct PdfShapedLine {
  std::vector<PdfGlyphRun> runs;  // in the order of their text (each placed where it stands)
  double width = 0;               // points
  // How far the glyphs' ink reaches above and below the baseline, in points
  // (0 for a line without ink).
  double ink_above = 0, ink_below = 0;
};

// Whether `text` draws as the face's own glyphs one after another, left to
// right: Latin, Greek and Cyrillic without combining marks, and common
// punctuation, all of them in the face `which`. Such text needs neither
// shaping nor reordering.
bool pdf_text_is_simple(const PdfFontFamily& fonts, PdfFace which, std::string_view text);

// Whether a paragraph reads right to left: its first strong character is
// right-to-left (Hebrew, Arabic, ...).
bool pdf_paragraph_is_right_to_left(std::string_view paragraph);

// Lays out one line (no line breaks) of a paragraph in the style `which` at
// `size` points; `right_to_left` is the paragraph's direction. A soft hyphen
// draws nothing, but where `hyphenated` (the line was broken at the soft
// hyphen that ends it) that one is drawn as a hyphen. A noncharacter
// (U+FFFE, U+FDD0, ...) is drawn as the replacement mark, and stands as
// that mark in the text (cairo refuses noncharacters in a text).
PdfShapedLine shape_pdf_line(const PdfFontFamily& fonts, PdfFace which, double size, std::string_view line,
                             bool right_to_left, bool hyphenated = false);

// Draws `line` with its left end at `x` on the baseline `baseline`, at
// `size` points, in the source colour (the glyphs of a face of pictures as
// their images, through `pictures`); leaves cairo's font face changed.
void draw_pdf_shaped_line(cairo_t* cr, const PdfShapedLine& line, double x, double baseline, double size,
                          PdfPictureGlyphs& pictures);

}  // namespace qv
