// Fitted column widths for a new workbook. The writer has no fitting of its
// own, so the widest cell of each column is tracked as cells are written and
// the widths are set once the sheet is complete.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <xlsxwriter.h>

namespace qv::xlsx {

// Display width of a text in character cells: the longest of its lines, with
// East Asian wide characters counting twice.
double text_display_width(std::string_view utf8);

class ColumnWidths {
 public:
  // One written cell: its shown text and its font (size in points, bold).
  void observe(std::uint16_t column, std::string_view shown_text, double font_size, bool bold);
  // The same for a cell whose shown text is `characters` character cells wide.
  void observe_width(std::uint16_t column, double characters, double font_size, bool bold);
  // Sets the width of every column that received a non-empty cell.
  void apply(lxw_worksheet* worksheet) const;

  // The width that fits a text of `characters` character cells (for tests).
  static double width_for(double characters);

 private:
  std::vector<double> widest_;  // in character cells of an 11-point font; 0 = nothing seen
};

}  // namespace qv::xlsx
