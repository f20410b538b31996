// A document of headed, framed tables laid out on A4 portrait pages and
// rendered as PDF through cairo. Shared by the exports that write PDF.
//
// Layout: margins of 10 mm; each section starts on a new page (except the
// first) with its heading, one empty line and its table. Column widths follow
// the columns' weights over the width between the margins, but no column is
// left too narrow for its text: a table too wide for that is set in bands of
// columns, each on pages of its own (pdf_column_bands.h). Cell text wraps at
// spaces (a word wider than its column breaks between characters) and at line
// breaks, inside the cell's padding; a row that does not fit below the
// previous one moves to the next page, and a row taller than a page continues
// over pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "formats/pdf_fonts.h"

namespace qv {

enum class PdfAlign { Left, Center, Right };

struct PdfCellStyle {
  bool bold = false;
  bool italic = false;
  std::uint8_t red = 0, green = 0, blue = 0;
  PdfAlign align = PdfAlign::Left;
  // The cell's fill, painted under its text when `filled`.
  bool filled = false;
  std::uint8_t fill_red = 255, fill_green = 255, fill_blue = 255;
};

struct PdfCell {
  std::string text;
  PdfCellStyle style;
};

struct PdfTable {
  // One weight per column: the length in bytes of its longest text, 0 for a
  // column without text. A row shorter than that has empty cells at its end.
  std::vector<double> weights;
  std::vector<std::vector<PdfCell>> rows;
};

struct PdfSection {
  std::string heading;
  PdfTable table;
};

struct PdfTableDocument {
  std::string title;         // the document's metadata title
  double font_size = 10.0;   // points, for headings and cells alike
  double cell_padding_mm = 2.0;  // between a cell's frame and its text, on all four sides
  // A page break after every section, the last one included, so the document
  // ends with an empty page.
  bool page_break_after_each_section = false;
  std::vector<PdfSection> sections;
};

// The most columns a table may have. A wider sheet is refused: it would take
// dozens of pages of column bands for every page of rows.
inline constexpr std::size_t kPdfMostColumns = 1077;

// The document's font size when its widest table row has `cells` cells:
// 4 above 20, 6 above 12, 10 below 9, otherwise 8.
double pdf_base_font_size(std::size_t cells);

// Receives the PDF bytes as cairo produces them; a failure stops the render.
using PdfByteSink = std::function<Status(std::string_view bytes)>;

// Draws one row of a table; fails once the sink has failed.
using PdfRowVisitor = std::function<Status(const std::vector<PdfCell>& row)>;
// Hands every row of a table to the visitor, in order, and passes on the
// first failure. Called once for each band of columns, so it must give the
// same rows each time.
using PdfRowSource = std::function<Status(const PdfRowVisitor& visit)>;

// What a document sets once for all its pages.
struct PdfDocumentSettings {
  std::string title;
  double font_size = 10.0;
  double cell_padding_mm = 2.0;
  bool page_break_after_each_section = false;
};

// Lays out and renders a document as its rows come: each page goes to the
// sink once it is full, so only a page is held at a time. Sections and rows
// as in PdfTableDocument; a document without sections is one empty page.
//
//   PdfTableDocumentWriter writer(settings, fonts, sink);
//   writer.write_section("Sheet: A", weights, [&](const PdfRowVisitor& visit) {
//     for (const auto& row : rows) if (Status s = visit(row); !s) return s;
//     return Status::ok();
//   });
//   Status done = writer.finish();
class PdfTableDocumentWriter {
 public:
  PdfTableDocumentWriter(const PdfDocumentSettings& settings, const PdfFontFamily& fonts, PdfByteSink sink);
  ~PdfTableDocumentWriter();
  PdfTableDocumentWriter(const PdfTableDocumentWriter&) = delete;
  PdfTableDocumentWriter& operator=(const PdfTableDocumentWriter&) = delete;

  // The heading and the table of `rows` (weights as PdfTable's). Fails with
  // the first failure of `rows`, or once the sink has failed ("Failed to save
  // PDF: {}").
  Status write_section(std::string_view heading, const std::vector<double>& weights, const PdfRowSource& rows);
  // The last page and the document's end. Failures as render_pdf_table_document's.
  Status finish();

 private:
  struct Render;
  PdfByteSink sink_;
  std::unique_ptr<Render> render_;
};

// Renders `document` with `fonts` into `sink`. A document without sections
// is one empty page. Failure: "Failed to save PDF: {}" with cairo's message,
// or with the sink's failure text.
Status render_pdf_table_document(const PdfTableDocument& document, const PdfFontFamily& fonts,
                                 const PdfByteSink& sink);

}  // namespace qv
