// The records that the export commands receive from the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cell_style_rows.h"
#include "core/text_rows.h"

namespace qv {

// One sort the grid applied to a sheet's data rows (a stable sort, so a
// sheet sorted several times is in the order of the latest sort, rows of
// equal keys in the order of the one before, and so on).
struct SheetSort {
  // The source column sorted by (rows past the page's take their keys from
  // it, even when the page column was deleted later); none for a column the
  // page inserted, whose cells are empty in those rows.
  std::optional<std::uint64_t> sourceColumn;
  bool descending = false;
  // One entry per page row (row 0 the header): the text of the row's cell
  // when the sort ran, which placed the row; none for the header and for a
  // row inserted after the sort.
  std::vector<std::optional<std::string>> keys;
};

// One row or column operation of the grid, as the user made it. Positions
// are those of the sheet's rows and columns as the grid held them just
// before: `index` is a row (0 the header) or a column, counted from the
// sheet's first row or column as the loader sent it. An inserted row takes
// row `index` (the rows from there on move down one); an inserted column
// takes column `index`.
struct SheetOperation {
  enum class Kind { InsertRow, DeleteRow, InsertColumn, DeleteColumn, Sort };
  Kind kind = Kind::InsertRow;
  std::uint64_t index = 0;  // for a sort: the column sorted by
  bool descending = false;  // sorts only
  // Sorts only: one entry per row the grid held (row 0 the header, none):
  // the text of the row's cell in the sorted column, which placed it.
  std::vector<std::optional<std::string>> keys;
};

// Where a page row or column came from: its 0-based index among the rows or
// columns the loader sent, or none for one the page inserted.
using SourcePositions = std::vector<std::optional<std::uint64_t>>;

// One sheet as the page sends it for export. Row 0 of `rows` is the header row.
struct MultiSheetData {
  std::string name;
  bool is_active = false;
  TextRows rows;
  // One entry per cell (a CellStyle object or null); none when the page sent none.
  std::optional<CellStyleRows> cellStyles;

  // What the back end needs to continue a sheet that the loader cut; each is
  // optional, and a record without them is exported from its rows alone.
  // Source rows of the sheet after the rows the page received (0: the page
  // holds the whole sheet).
  std::uint64_t rowsHeldBack = 0;
  // One entry per page column: the source column it came from, counted from
  // the sheet's first column as the loader sent it.
  std::optional<SourcePositions> sourceColumns;
  // One entry per page row (row 0 the header): the loader-sent row it came from.
  std::optional<SourcePositions> sourceRows;
  // The grid's sorts since loading, the earliest first; empty when unsorted.
  std::vector<SheetSort> sorts;
  // The grid's row and column operations since loading, in the order the
  // user made them; none from a caller that does not record them.
  std::optional<std::vector<SheetOperation>> operations;
};

struct ExportOptions {
  bool skipDuplicates = false;
  bool skipEmptyRows = true;
  bool skipEmptyColumns = false;
  bool includeHeader = true;
  bool freezeHeader = false;
  bool autoSizeColumns = true;
};

}  // namespace qv
