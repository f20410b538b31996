// Fitted column widths for a new workbook: the widest shown value of each
// column is tracked as its cells are written (xlsx_worksheet_xml.h), and the
// width that fits it is set once the sheet is complete.
#pragma once

#include <string_view>

namespace qv::xlsx {

// Display width of a text in character cells: the longest of its lines, with
// East Asian wide characters counting twice.
double text_display_width(std::string_view utf8);

// The width of one shown character in a font of `font_size` points, bold or
// not, in characters of the default font (Calibri 11).
double font_width_scale(double font_size, bool bold);

// The column width that fits a value `characters` wide, with a little room
// on both sides as spreadsheet programs fit it, and at most the widest
// column a worksheet takes (255 characters once stored).
double fitted_column_width(double characters);

}  // namespace qv::xlsx
