// How a PDF table's columns share the width of a page, so that every cell's
// text stays readable inside its column.
//
// A table whose columns all get room for their text when the width is shared
// in proportion to their weights is laid out exactly so. Otherwise a column
// too narrow for its text is widened to the least width that holds it and the
// others give up the room in proportion. When even those least widths do not
// fit side by side, the columns are split into bands, each drawn across the
// page width on pages of its own: the first band holds the columns from the
// left that fit, every later band repeats the first column and goes on with
// the next ones (as the page's own PDF does for a table too wide for a page).
#pragma once

#include <cstddef>
#include <vector>

namespace qv {

struct PdfColumnBand {
  std::vector<std::size_t> columns;  // the table's column indices, left to right
  std::vector<double> widths;        // in points, one per column, together the text width
};

struct PdfColumnMeasure {
  double font_size = 10;   // points
  double padding = 0;      // points, between a cell's frame and its text on each side
  double text_width = 0;   // points between the page margins
};

// `weights`: per column the length in bytes of its longest text, 0 for a
// column without any text. Gives at least one band; a table without columns
// gives one band without columns.
std::vector<PdfColumnBand> plan_pdf_column_bands(const std::vector<double>& weights, const PdfColumnMeasure& measure);

// The least width, in points, a column whose longest text has `weight` bytes
// is given: room for a few characters (or its whole text when shorter) and at
// least the widest glyph, within the padding; nothing for a column without
// text.
double pdf_least_column_width(double weight, const PdfColumnMeasure& measure);

}  // namespace qv
