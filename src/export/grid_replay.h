// The grid's row and column operations (records.h, SheetOperation) replayed
// over a whole sheet, the rows past the page's included, in the order the
// user made them. The grid holds only the first rows of a cut sheet; each of
// its operations is taken to a position of the whole sheet: an inserted or
// deleted grid row is that row of the sheet (a row inserted below the grid's
// last row goes right after it), a column is that column, and a sort orders
// every data row of the sheet stably by the grid's sort rule (grid_sort.h):
// the grid's rows by the keys they had when it ran, every other row by its
// cell in the sorted column. So the grid's rows keep the grid's order among
// themselves, and rows of equal keys keep their order in the sheet.
//
// Positions are 0-based from the sheet's first row (the header) and first
// column as the loader sent them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/result.h"

namespace qv {

// What one operation did to the sheet's positions.
struct GridStep {
  enum class Kind { InsertRow, DeleteRow, InsertColumn, DeleteColumn, SortRows };
  Kind kind = Kind::InsertRow;
  std::uint64_t at = 0;  // the row or column inserted or deleted
  // SortRows: the data rows' new order, each entry the row position that
  // moves to data row 1, 2, ...; rows past it (the header too) stay.
  std::vector<std::uint64_t> order;
};

class GridReplay {
 public:
  // `page_rows` and `page_columns`: what the grid held when it was loaded
  // (header included); `sheet_rows`: the sheet's rows from the header on
  // (at least `page_rows` are taken).
  GridReplay(std::uint64_t page_rows, std::uint64_t sheet_rows, std::uint64_t page_columns);

  // The grid held before the operations of `sheet`: its rows and columns
  // with every insert undone and every delete redone.
  static std::pair<std::uint64_t, std::uint64_t> loaded_shape(const MultiSheetData& sheet);

  // The text of a cell that the grid does not hold, at (source row, source
  // column) as the sheet was read; only rows past the grid's are asked for,
  // from several threads at once.
  using SourceText = std::function<std::string(std::uint64_t row, std::uint64_t column)>;

  // Applies the next operation. Failure: it names a row or column the grid
  // did not hold, or a sort gives another number of keys than grid rows.
  Result<GridStep> apply(const SheetOperation& operation, const SourceText& source_text);

  std::uint64_t rows() const { return rows_.size(); }
  // The row each position came from (none for an inserted one).
  std::optional<std::uint64_t> row_origin(std::uint64_t position) const { return rows_[position].origin; }
  // The positions of the grid's rows, in the grid's order (the header first).
  std::vector<std::uint64_t> grid_rows() const;
  // Per grid column, the column it came from (none for an inserted one).
  const std::vector<std::optional<std::uint64_t>>& column_origins() const { return columns_; }

 private:
  struct Row {
    std::optional<std::uint64_t> origin;
    bool in_grid = false;
  };
  // The position of the grid's row `index`; the position after the grid's
  // last row for `index` == the grid's row count; none past it.
  std::optional<std::uint64_t> position_of_grid_row(std::uint64_t index) const;

  std::vector<Row> rows_;
  std::vector<std::optional<std::uint64_t>> columns_;
};

}  // namespace qv
