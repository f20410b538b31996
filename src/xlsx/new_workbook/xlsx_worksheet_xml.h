// The worksheet part of a new workbook, written as XML text: the head
// (dimension, sheet view with the frozen first row, column widths), the rows
// of cells, the tail. Rows are collected as compact cell records first, so
// that several threads can turn pieces of rows into XML at once; what a
// piece's XML is depends only on its records.
//
// Cells are stored as the file format keeps them: numbers in the shortest
// form that reads back as the same 64-bit float, texts as inline strings
// (escaped as xlsx_cell_text.h says), booleans as 1 or 0, a number that is
// not finite as the error "#NUM!" (NaN) or "#DIV/0!" (infinite), a blank as
// a cell with a format and no value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::xlsx {

enum class CellKind : std::uint8_t { Number, Text, Boolean, Blank };

struct CellRecord {
  union {
    double number;  // Number; Boolean: 0 or 1
    struct {
      std::uint32_t at;  // where its bytes start in the rows' texts
      std::uint32_t size;
    } text;
  };
  std::uint32_t style;  // index of the cell's format (0: the default)
  std::uint16_t column;
  CellKind kind;
  // The width of one shown character in this cell's font, in characters of
  // the default font (0 when widths are not fitted).
  float width_scale;
};

// Consecutive rows of one worksheet, in ascending order, with their cells
// from left to right.
struct WorksheetRows {
  struct Row {
    std::uint32_t row;         // from 0
    std::uint32_t first_cell;  // index of its first cell in `cells`
  };
  std::vector<Row> rows;
  std::vector<CellRecord> cells;
  std::string texts;

  void clear() {
    rows.clear();
    cells.clear();
    texts.clear();
  }
};

// The cells a stretch of rows holds: the first and last row with a cell, and
// the leftmost and rightmost column.
struct CellsSpan {
  bool has_cells = false;
  std::uint32_t first_row = 0, last_row = 0;        // from 0
  std::uint16_t first_column = 0, last_column = 0;  // from 0

  // A cell at `row`, `column`; rows come in ascending order.
  void include(std::uint32_t row, std::uint16_t column);
  // The cells of a later stretch.
  void include(const CellsSpan& later);
};

// Appends the <row> elements of `rows` to `xml`. With `widest`, each
// column's widest shown value is raised to that of the cells here (in
// characters of the default font; the vector grows as needed).
void append_rows_xml(const WorksheetRows& rows, std::string& xml, std::vector<double>* widest);

struct WorksheetHead {
  bool selected = false;       // the workbook's first worksheet, shown when it opens
  bool freeze_first_row = false;
  CellsSpan cells;                              // none: the dimension is A1
  const std::vector<double>* widths = nullptr;  // fitted widths in characters; 0: none
};

// Everything before the first row, the <sheetData> start tag included.
std::string worksheet_head_xml(const WorksheetHead& head);
// Everything after the last row.
std::string_view worksheet_tail_xml();

// The width stored for a column `characters` wide in the default font: the
// pixels it takes at 7 per character and 5 of padding, in 256ths of a
// character, as spreadsheet programs read widths back.
double stored_column_width(double characters);

}  // namespace qv::xlsx
