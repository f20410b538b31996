// Scans one worksheet for the loader: its used range (so the row count of the
// whole sheet) and the values and cell formats of the range's first 500 rows.
// Only those rows are kept, so memory does not grow with the sheet.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/cell_value.h"
#include "reading/xlsx/sheet_scanner.h"
#include "reading/xlsx/used_range.h"

namespace qv {

class SheetPreview : public SheetCellSink {
 public:
  struct Cell {
    std::uint32_t column;
    std::uint32_t style;  // the cell's own format (0 without one)
    CellValue value;      // null when the cell only carries a format
  };
  struct Row {
    std::optional<std::uint32_t> style;  // the row's format, for positions without a cell
    std::vector<Cell> cells;             // in document order
  };

  SheetPreview(std::uint32_t row_limit, bool keep_styles) : row_limit_(row_limit), keep_styles_(keep_styles) {}

  void column_style(std::uint32_t first, std::uint32_t last, std::uint32_t xf) override;
  void row_style(std::uint32_t row, std::uint32_t xf) override;
  void cell(const ScannedCell& cell) override;
  // Past the first `row_limit` rows of the range only the range grows.
  std::uint32_t cells_wanted_before_row() const override;
  void values_within(const UsedRange& box) override;

  const UsedRange& range() const { return range_; }
  // Kept rows by 1-based row number; only rows inside the first `row_limit` rows of the range matter.
  const std::map<std::uint32_t, Row>& rows() const { return rows_; }
  // The format of column `column` (1-based) for positions without a cell or row format.
  std::optional<std::uint32_t> column_format(std::uint32_t column) const;

 private:
  bool in_window(std::uint32_t row) const { return !range_.empty && row >= range_.first_row && row - range_.first_row < row_limit_; }
  void prune();

  std::uint32_t row_limit_;
  bool keep_styles_;
  UsedRange range_;
  std::map<std::uint32_t, Row> rows_;
  std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t>> column_styles_;
  // Before the first value: the formats met in the current row, which may
  // turn out to be the range's first row once its values are read.
  std::uint32_t pending_row_ = 0;
  std::optional<std::uint32_t> pending_row_style_;
  std::vector<Cell> pending_cells_;
};

}  // namespace qv
