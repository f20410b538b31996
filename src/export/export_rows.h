// Row selection of the sheet export: which rows of a sheet are written and
// which of their cells, after the column choice and the row options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/records.h"

namespace qv {

// One selected row: its index in the sheet's rows (0 is the header row) and
// its selected cells in column-list order. Chosen columns past the row's end
// contribute no cell, so each kept cell remembers the sheet column it came
// from; writers find its style at row `source_row`, that column.
struct ExportRow {
  std::uint64_t source_row = 0;
  std::vector<std::string> cells;
  // The sheet column of each cell; empty when every column was taken in order.
  std::vector<std::uint64_t> cell_columns;

  std::uint64_t column_of(std::size_t position) const {
    return position < cell_columns.size() ? cell_columns[position] : position;
  }
};

// For each index of `columns`, in list order, the row's cell at that index;
// indices at or past the row's end contribute nothing.
std::vector<std::string> select_columns_by_index(const std::vector<std::uint64_t>& columns,
                                                 const std::vector<std::string>& row);

// True when every cell is empty after trimming Unicode White_Space (also when
// there are no cells).
bool cells_are_blank(const std::vector<std::string>& cells);

// The selection for one sheet, fed row by row, so rows that do not come from
// the page (the source's rows past the page's first ones) go through the same
// rules and the same duplicate memory.
class SheetRowSelector {
 public:
  SheetRowSelector(const std::vector<std::uint64_t>& columns, const ExportOptions& options);

  // The selected row for the row at `source_row`, or nothing when it is dropped.
  template <typename Row>
  std::optional<ExportRow> select(std::uint64_t source_row, const Row& row) {
    ExportRow selected;
    if (!select_into(source_row, row, selected)) return std::nullopt;
    return selected;
  }

  // The same into `out`, whose storage is reused from row to row; false when
  // the row is dropped (`out` then holds no meaningful row). `Row` is a row of
  // texts: a vector of strings or a row of TextRows.
  template <typename Row>
  bool select_into(std::uint64_t source_row, const Row& row, ExportRow& out) {
    const bool header = source_row == 0;
    if (header && !options_.includeHeader) return false;
    out.source_row = source_row;
    if (columns_.empty()) {
      out.cells.resize(row.size());
      for (std::size_t i = 0; i < row.size(); ++i) out.cells[i].assign(row[i]);
      out.cell_columns.clear();
    } else {
      const std::vector<std::uint64_t>& within = columns_within(row.size());
      out.cells.resize(within.size());
      out.cell_columns.assign(within.begin(), within.end());
      for (std::size_t i = 0; i < within.size(); ++i) out.cells[i].assign(row[within[i]]);
    }
    return keeps(header, out);
  }

 private:
  // The row options on the selected cells: false when the row is dropped.
  bool keeps(bool header, const ExportRow& selected);

  // The chosen columns that a row of `width` cells has, in list order. Rows of a sheet mostly
  // share one width, so a long choice (every column of a very wide sheet) is walked once per
  // width, not once per row.
  const std::vector<std::uint64_t>& columns_within(std::size_t width);

  const std::vector<std::uint64_t>& columns_;
  std::vector<std::uint64_t> within_;
  std::optional<std::size_t> within_width_;
  ExportOptions options_;
  std::unordered_set<std::string> seen_;
  std::string key_;
};

// The selected rows of one sheet, in source order.
std::vector<ExportRow> filter_export_rows(const TextRows& rows,
                                          const std::vector<std::uint64_t>& columns, const ExportOptions& options);

// The style of selected cell `position` of a row whose index is `source_row`:
// cellStyles[source_row][columns[position]] (or [position] past the end of the
// column list), when that element exists and is a JSON object; else null.
const nlohmann::json* export_cell_style(const MultiSheetData& sheet, std::uint64_t source_row,
                                        const std::vector<std::uint64_t>& columns, std::size_t position);

// The style at cellStyles[source_row][column] when it is a JSON object; else null.
const nlohmann::json* sheet_cell_style(const MultiSheetData& sheet, std::uint64_t source_row, std::uint64_t column);

}  // namespace qv
