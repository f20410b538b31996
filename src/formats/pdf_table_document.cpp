#include "formats/pdf_table_document.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/utf8.h"
#include "formats/pdf_code_points.h"
#include "formats/pdf_column_bands.h"
#include "formats/pdf_text_shaping.h"
#include "formats/pdf_texts.h"

namespace qv {
namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPageWidth = 210.0 * kPointsPerMm;
constexpr double kPageHeight = 297.0 * kPointsPerMm;
constexpr double kMargin = 10.0 * kPointsPerMm;
constexpr double kTextWidth = kPageWidth - 2 * kMargin;
constexpr double kFrameLineWidth = 0.5;
constexpr double kEpsilon = 1e-6;
constexpr char32_t kSoftHyphen = 0x00AD;
// Room kept between a shaped line's ink and the frame or the next line
// (where the family's ascent or descent leaves less): twice the frame line's
// width, so that a gap shows between them.
constexpr double kInkClearance = 2 * kFrameLineWidth;

// The text as lines of drawable code points: line breaks (LF, CR LF, CR)
// split it, other control characters become spaces.
std::vector<std::vector<char32_t>> text_paragraphs(std::string_view text) {
  std::vector<std::vector<char32_t>> paragraphs(1);
  const std::vector<char32_t> code_points = decode_utf8(text);
  for (std::size_t i = 0; i < code_points.size(); ++i) {
    const char32_t c = code_points[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < code_points.size() && code_points[i + 1] == '\n') ++i;
      paragraphs.emplace_back();
    } else if (c < 0x20 || c == 0x7F) {
      paragraphs.back().push_back(' ');
    } else {
      paragraphs.back().push_back(c);
    }
  }
  return paragraphs;
}

std::string encode(const std::vector<char32_t>& code_points, std::size_t begin, std::size_t end) {
  std::string out;
  for (std::size_t i = begin; i < end; ++i) append_utf8(out, code_points[i]);
  return out;
}

// One line of a wrapped text, with its paragraph's direction and whether
// the paragraph is shaped (every line of a paragraph is measured and drawn
// the same way, so that a line drawn is as wide as it was measured). A
// shaped line is laid out once, when it is wrapped.
struct WrappedLine {
  std::string text;
  bool right_to_left = false;
  bool shaped = false;
  bool hyphenated = false;  // broken at the soft hyphen that ends it
  PdfShapedLine layout;     // when shaped
};

// How far a line of text reaches above and below its baseline, in points.
// The lines of a row at the same position in its cells share one extent.
struct LineExtent {
  double above = 0, below = 0;
  double height() const { return above + below; }
};

class PageWriter {
 public:
  PageWriter(cairo_t* cr, const PdfFontFamily& fonts, const PdfTableDocument& document)
      : cr_(cr),
        fonts_(fonts),
        size_(document.font_size),
        padding_(document.cell_padding_mm * kPointsPerMm),
        break_after_section_(document.page_break_after_each_section) {
    use_face(PdfFace::Regular);
    cairo_font_extents_t extents;
    cairo_font_extents(cr_, &extents);
    line_height_ = extents.height;
    ascent_ = extents.ascent;
    family_extent_ = LineExtent{ascent_, line_height_ - ascent_};
  }

  // The heading and the empty line under it.
  void begin_section(std::string_view heading, bool first) {
    if (!first && !break_after_section_) new_page();
    use_face(PdfFace::Regular);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    for (const auto& line : wrap(heading, kTextWidth)) {
      const LineExtent extent = extent_of(line);
      if (y_ + extent.height() > bottom() + kEpsilon && y_ > kMargin + kEpsilon) new_page();
      draw_line(line, kMargin, y_ + extent.above);
      y_ += extent.height();
    }
    y_ += line_height_;
  }

  std::vector<PdfColumnBand> plan_columns(const std::vector<double>& weights) const {
    return plan_pdf_column_bands(weights, PdfColumnMeasure{size_, padding_, kTextWidth});
  }

  // The columns the next rows draw; a band after the first starts a page.
  void begin_band(const PdfColumnBand& band, bool first_band) {
    if (!first_band) new_page();
    columns_ = band.columns;
    widths_ = band.widths;
    lefts_.clear();
    double x = kMargin;
    for (double width : widths_) {
      lefts_.push_back(x);
      x += width;
    }
  }

  void end_section() {
    if (break_after_section_) new_page();
  }

  // The row's cells in the band's columns (a column past the row's end is an
  // empty cell).
  void write_table_row(const std::vector<PdfCell>& row) {
    static const PdfCell kEmpty{};
    std::vector<const PdfCell*> cells;
    std::vector<std::vector<WrappedLine>> cell_lines;
    std::vector<LineExtent> extents(1, family_extent_);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const PdfCell* cell = columns_[c] < row.size() ? &row[columns_[c]] : &kEmpty;
      cells.push_back(cell);
      use_face(face_of(cell->style));
      cell_lines.push_back(wrap(cell->text, widths_[c] - 2 * padding_));
      const std::vector<WrappedLine>& lines = cell_lines.back();
      if (lines.size() > extents.size()) extents.resize(lines.size(), family_extent_);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].shaped) continue;
        const LineExtent extent = extent_of(lines[i]);
        extents[i].above = std::max(extents[i].above, extent.above);
        extents[i].below = std::max(extents[i].below, extent.below);
      }
    }
    write_row(cells, cell_lines, extents);
  }

 private:
  static double bottom() { return kPageHeight - kMargin; }

  void use_face(PdfFace face) {
    face_ = face;
    cairo_set_font_face(cr_, fonts_.face(face));
    cairo_set_font_size(cr_, size_);
  }

  void new_page() {
    cairo_show_page(cr_);
    y_ = kMargin;
  }

  // The width of `text` in the current face, shaped or as simple text.
  double advance(const std::string& text, bool shaped = false, bool right_to_left = false) {
    if (!shaped) {
      cairo_text_extents_t extents;
      cairo_text_extents(cr_, text.c_str(), &extents);
      return extents.x_advance;
    }
    return shape_pdf_line(fonts_, face_, size_, text, right_to_left).width;
  }

  double width_of(const WrappedLine& line) { return line.shaped ? line.layout.width : advance(line.text); }

  // The family's extent, or a shaped line's ink with room around it where
  // the ink comes closer to that or reaches beyond it (marks above Tibetan
  // letters, subscripts of Khmer, points under Hebrew, ...).
  LineExtent extent_of(const WrappedLine& line) const {
    LineExtent extent = family_extent_;
    if (!line.shaped) return extent;
    extent.above = std::max(extent.above, line.layout.ink_above + kInkClearance);
    extent.below = std::max(extent.below, line.layout.ink_below + kInkClearance);
    return extent;
  }

  void draw_line(const WrappedLine& line, double x, double baseline) {
    if (!line.shaped) {
      cairo_move_to(cr_, x, baseline);
      cairo_show_text(cr_, line.text.c_str());
      return;
    }
    draw_pdf_shaped_line(cr_, line.layout, x, baseline, size_, pictures_);
    use_face(face_);
  }

  // Greedy wrap at spaces and soft hyphens in the current face (a line
  // broken at a soft hyphen ends in a hyphen); a word wider than `width`
  // breaks between characters (a base with its marks, an emoji sequence),
  // at least one per line.
  std::vector<WrappedLine> wrap(std::string_view text, double width) {
    std::vector<WrappedLine> lines;
    for (const auto& paragraph : text_paragraphs(text)) {
      const bool ascii = std::all_of(paragraph.begin(), paragraph.end(), [](char32_t c) { return c < 0x80; });
      const std::string whole = ascii ? std::string() : encode(paragraph, 0, paragraph.size());
      const bool shaped = !ascii && !pdf_text_is_simple(fonts_, face_, whole);
      const bool right_to_left = shaped && pdf_paragraph_is_right_to_left(whole);
      const bool soft_hyphens = !ascii && std::find(paragraph.begin(), paragraph.end(), kSoftHyphen) != paragraph.end();
      const double space = advance(" ", shaped);
      const double hyphen = soft_hyphens ? advance("-", shaped) : 0;
      const auto push = [&](std::string line, bool hyphenated) {
        WrappedLine wrapped{std::move(line), right_to_left, shaped, hyphenated, {}};
        if (shaped) wrapped.layout = shape_pdf_line(fonts_, face_, size_, wrapped.text, right_to_left, hyphenated);
        lines.push_back(std::move(wrapped));
      };
      std::string line;
      double line_width = 0;
      bool line_started = false;
      std::size_t begin = 0;
      while (begin <= paragraph.size()) {
        std::size_t word_end = begin;
        while (word_end < paragraph.size() && paragraph[word_end] != ' ') ++word_end;
        // The word's pieces, each ending after a soft hyphen or at the word's end.
        for (std::size_t piece_begin = begin; piece_begin < word_end || piece_begin == begin;) {
          std::size_t end = piece_begin;
          while (end < word_end && paragraph[end] != kSoftHyphen) ++end;
          if (end < word_end) ++end;
          const bool after_space = piece_begin == begin;
          const bool ends_soft = end > piece_begin && paragraph[end - 1] == kSoftHyphen && end < word_end;
          std::string piece = encode(paragraph, piece_begin, end);
          const double piece_width = advance(piece, shaped, right_to_left);
          const double joint = after_space ? space : 0;
          if (line_started && line_width + joint + piece_width + (ends_soft ? hyphen : 0) <= width + kEpsilon) {
            if (after_space) line += ' ';
            line += piece;
            line_width += joint + piece_width;
          } else {
            if (line_started) push(std::move(line), !after_space);
            line.clear();
            line_width = 0;
            if (piece_width <= width + kEpsilon) {
              line = std::move(piece);
              line_width = piece_width;
            } else {
              const std::vector<char32_t> piece_points(paragraph.begin() + piece_begin, paragraph.begin() + end);
              std::vector<std::size_t> starts = grapheme_starts(piece_points);
              starts.push_back(piece_points.size());
              for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
                const std::string part = encode(piece_points, starts[k], starts[k + 1]);
                const double part_width = advance(part, shaped, right_to_left);
                if (!line.empty() && line_width + part_width > width + kEpsilon) {
                  push(std::move(line), false);
                  line.clear();
                  line_width = 0;
                }
                line += part;
                line_width += part_width;
              }
            }
            line_started = true;
          }
          piece_begin = end;
          if (end == begin) break;  // an empty word
        }
        begin = word_end + 1;
      }
      push(std::move(line), false);
    }
    return lines;
  }

  static PdfFace face_of(const PdfCellStyle& style) {
    if (style.bold && style.italic) return PdfFace::BoldItalic;
    if (style.bold) return PdfFace::Bold;
    if (style.italic) return PdfFace::Italic;
    return PdfFace::Regular;
  }

  // The height of the lines [first, first + count) of a row.
  static double lines_height(const std::vector<LineExtent>& extents, std::size_t first, std::size_t count) {
    double height = 0;
    for (std::size_t i = first; i < first + count; ++i) height += extents[i].height();
    return height;
  }

  // Draws the row's lines from top to bottom, moving on to a new page where
  // the rest does not fit.
  void write_row(const std::vector<const PdfCell*>& cells, const std::vector<std::vector<WrappedLine>>& cell_lines,
                 const std::vector<LineExtent>& extents) {
    const double page_room = bottom() - kMargin;
    const std::size_t line_count = extents.size();
    std::size_t done = 0;
    while (done < line_count) {
      const std::size_t left = line_count - done;
      const double needed = lines_height(extents, done, left) + 2 * padding_;
      const bool at_top = y_ <= kMargin + kEpsilon;
      std::size_t count = left;
      if (y_ + needed > bottom() + kEpsilon) {
        if (!at_top && needed <= page_room + kEpsilon) {
          new_page();
          continue;
        }
        const double room = bottom() - y_ - 2 * padding_;
        count = 0;
        for (double used = 0; done + count < line_count; ++count) {
          used += extents[done + count].height();
          if (used > room + kEpsilon) break;
        }
        if (count == 0) {
          if (!at_top) {
            new_page();
            continue;
          }
          count = 1;
        }
      }
      const double height = lines_height(extents, done, count) + 2 * padding_;
      draw_fragment(cells, cell_lines, extents, done, count, height);
      done += count;
      y_ += height;
      if (done < line_count) new_page();
    }
  }

  void draw_fragment(const std::vector<const PdfCell*>& cells, const std::vector<std::vector<WrappedLine>>& cell_lines,
                     const std::vector<LineExtent>& extents, std::size_t first, std::size_t count, double height) {
    const std::vector<double>& lefts = lefts_;
    const std::vector<double>& widths = widths_;
    for (std::size_t c = 0; c < cell_lines.size(); ++c) {
      const PdfCellStyle& style = cells[c]->style;
      cairo_save(cr_);
      cairo_rectangle(cr_, lefts[c], y_, widths[c], height);
      if (style.filled) {
        cairo_set_source_rgb(cr_, style.fill_red / 255.0, style.fill_green / 255.0, style.fill_blue / 255.0);
        cairo_fill_preserve(cr_);
      }
      cairo_clip(cr_);
      use_face(face_of(style));
      cairo_set_source_rgb(cr_, style.red / 255.0, style.green / 255.0, style.blue / 255.0);
      const auto& lines = cell_lines[c];
      double top = y_ + padding_;
      for (std::size_t i = first; i < first + count; top += extents[i].height(), ++i) {
        if (i >= lines.size() || lines[i].text.empty()) continue;
        const double width = width_of(lines[i]);
        double x = lefts[c] + padding_;
        if (style.align == PdfAlign::Right) x = lefts[c] + widths[c] - padding_ - width;
        if (style.align == PdfAlign::Center) x = lefts[c] + (widths[c] - width) / 2;
        draw_line(lines[i], x, top + extents[i].above);
      }
      cairo_restore(cr_);
      cairo_set_source_rgb(cr_, 0, 0, 0);
      cairo_set_line_width(cr_, kFrameLineWidth);
      cairo_rectangle(cr_, lefts[c], y_, widths[c], height);
      cairo_stroke(cr_);
    }
  }

  cairo_t* cr_;
  const PdfFontFamily& fonts_;
  PdfFace face_ = PdfFace::Regular;
  double size_;
  double padding_;
  bool break_after_section_;
  double line_height_ = 0;
  double ascent_ = 0;
  LineExtent family_extent_;  // the Regular face's ascent and descent
  PdfPictureGlyphs pictures_;
  double y_ = kMargin;
  std::vector<std::size_t> columns_;    // the open band's columns of the table
  std::vector<double> lefts_, widths_;  // and where they stand
};

struct StreamTarget {
  const PdfByteSink* sink;
  Status failure;
};

cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
  auto* target = static_cast<StreamTarget*>(closure);
  if (!target->failure) return CAIRO_STATUS_WRITE_ERROR;
  Status status = (*target->sink)(std::string_view(reinterpret_cast<const char*>(data), length));
  if (!status) {
    target->failure = status;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

double pdf_base_font_size(std::size_t cells) {
  if (cells > 20) return 4;
  if (cells > 12) return 6;
  if (cells < 9) return 10;
  return 8;
}

struct PdfTableDocumentWriter::Render {
  StreamTarget target;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::unique_ptr<PageWriter> pages;
  bool sections = false;
  bool finished = false;
};

PdfTableDocumentWriter::PdfTableDocumentWriter(const PdfDocumentSettings& settings, const PdfFontFamily& fonts,
                                               PdfByteSink sink)
    : sink_(std::move(sink)), render_(std::make_unique<Render>()) {
  Render& r = *render_;
  r.target = StreamTarget{&sink_, Status::ok()};
  r.surface = cairo_pdf_surface_create_for_stream(write_to_sink, &r.target, kPageWidth, kPageHeight);
  cairo_pdf_surface_set_metadata(r.surface, CAIRO_PDF_METADATA_TITLE, settings.title.c_str());
  r.cr = cairo_create(r.surface);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(r.cr, options);
  cairo_font_options_destroy(options);
  PdfTableDocument layout;
  layout.font_size = settings.font_size;
  layout.cell_padding_mm = settings.cell_padding_mm;
  layout.page_break_after_each_section = settings.page_break_after_each_section;
  r.pages = std::make_unique<PageWriter>(r.cr, fonts, layout);
}

PdfTableDocumentWriter::~PdfTableDocumentWriter() {
  Render& r = *render_;
  r.pages.reset();
  if (r.cr != nullptr) cairo_destroy(r.cr);
  if (r.surface != nullptr) {
    if (!r.finished) r.target.failure = Status::failure("abandoned");  // nothing more reaches the sink
    cairo_surface_finish(r.surface);
    cairo_surface_destroy(r.surface);
  }
}

Status PdfTableDocumentWriter::write_section(std::string_view heading, const std::vector<double>& weights,
                                             const PdfRowSource& rows) {
  Render& r = *render_;
  r.pages->begin_section(heading, !r.sections);
  r.sections = true;
  const auto bands = r.pages->plan_columns(weights);
  for (std::size_t b = 0; b < bands.size(); ++b) {
    r.pages->begin_band(bands[b], b == 0);
    Status drawn = rows([&](const std::vector<PdfCell>& row) {
      r.pages->write_table_row(row);
      if (!r.target.failure) return Status::failure(pdf_texts::save_failed(r.target.failure.message()));
      return Status::ok();
    });
    if (!drawn) return drawn;
  }
  r.pages->end_section();
  return Status::ok();
}

Status PdfTableDocumentWriter::finish() {
  Render& r = *render_;
  cairo_show_page(r.cr);
  cairo_status_t status = cairo_status(r.cr);
  r.pages.reset();
  cairo_destroy(r.cr);
  r.cr = nullptr;
  cairo_surface_finish(r.surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(r.surface);
  cairo_surface_destroy(r.surface);
  r.surface = nullptr;
  r.finished = true;
  if (!r.target.failure) return Status::failure(pdf_texts::save_failed(r.target.failure.message()));
  if (status != CAIRO_STATUS_SUCCESS) return Status::failure(pdf_texts::save_failed(cairo_status_to_string(status)));
  return Status::ok();
}

Status render_pdf_table_document(const PdfTableDocument& document, const PdfFontFamily& fonts,
                                 const PdfByteSink& sink) {
  PdfDocumentSettings settings;
  settings.title = document.title;
  settings.font_size = document.font_size;
  settings.cell_padding_mm = document.cell_padding_mm;
  settings.page_break_after_each_section = document.page_break_after_each_section;
  PdfTableDocumentWriter writer(settings, fonts, sink);
  for (const PdfSection& section : document.sections) {
    Status drawn = writer.write_section(section.heading, section.table.weights, [&](const PdfRowVisitor& visit) {
      for (const auto& row : section.table.rows) {
        if (Status status = visit(row); !status) return status;
      }
      return Status::ok();
    });
    if (!drawn) return drawn;
  }
  return writer.finish();
}

}  // namespace qv
