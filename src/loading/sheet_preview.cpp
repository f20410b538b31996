/*
 * Scans a sheet as the scanner's cell sink, keeping its used range and the values and formats of
 * rows within the first row_limit rows of that range. Until the first value arrives the range is
 * empty, so the current row's formats wait in the pending fields. If the first value falls in that
 * same row, they become that row's start. After that, only rows inside the window are stored, and
 * prune drops rows that a rise of the range's first row pushes past the window.
 */
#include "loading/sheet_preview.h"

#include <algorithm>

#include "reading/workbook_cell.h"

namespace qv {

void SheetPreview::column_style(std::uint32_t first, std::uint32_t last, std::uint32_t xf) {
  // Spans are kept in arrival order, even when they overlap.
  if (keep_styles_) column_styles_.push_back({{first, last}, xf});
}

std::optional<std::uint32_t> SheetPreview::column_format(std::uint32_t column) const {
  for (const auto& [span, xf] : column_styles_) {
    // The first span holding the column wins, so a later overlapping span never applies.
    if (column >= span.first && column <= span.second) return xf;
  }
  return std::nullopt;
}

void SheetPreview::row_style(std::uint32_t row, std::uint32_t xf) {
  if (!keep_styles_) return;
  // A row above or below the window of a non-empty range is ignored.
  if (in_window(row)) {
    rows_[row].style = xf;
  } else if (range_.empty) {
    // A row format starts a new pending row and drops every formatted cell held so far.
    pending_row_ = row;
    pending_row_style_ = xf;
    pending_cells_.clear();
  }
}

void SheetPreview::prune() {
  // The range's first row moved up: rows past the new window are not sent.
  const std::uint64_t end = std::uint64_t(range_.first_row) + row_limit_;
  // If the window reaches past the largest 32-bit row, no stored row can lie beyond it. Example:
  // first row 10 and limit 500 give end 510, so rows 510 and later are erased.
  if (end <= UINT32_MAX) rows_.erase(rows_.lower_bound(static_cast<std::uint32_t>(end)), rows_.end());
}

std::uint32_t SheetPreview::cells_wanted_before_row() const {
  // The window only moves up (the range's first row only moves up), so a
  // row past it now stays past it.
  if (range_.empty) return UINT32_MAX;
  // Gives the first row past the window: first row 3 and limit 500 give 503.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(range_.first_row) + row_limit_, UINT32_MAX));
}

void SheetPreview::values_within(const UsedRange& box) {
  // Only the range grows here, from the box's two corners; rows_ is left as it is.
  if (box.empty) return;
  range_.include(box.first_row, box.first_column);
  range_.include(box.last_row, box.last_column);
}

void SheetPreview::cell(const ScannedCell& cell) {
  const bool has_value = cell.value.kind != WorkbookCellKind::Empty;
  // A cell with neither a value nor a kept format adds nothing.
  if (!has_value && !(keep_styles_ && cell.style)) return;
  auto kept = [&] {
    // The value is converted only when the lambda runs, and a cell without a format gets 0.
    return Cell{cell.column, cell.style.value_or(0), has_value ? workbook_cell_to_json(cell.value) : CellValue{}};
  };
  // Before any value, format-only cells collect for one row at a time, and a different row
  // replaces them.
  if (!has_value && range_.empty) {
    if (cell.row != pending_row_) {
      pending_row_ = cell.row;
      pending_row_style_.reset();
      pending_cells_.clear();
    }
    pending_cells_.push_back(kept());
    return;
  }
  if (has_value) {
    const bool was_empty = range_.empty;
    const std::uint32_t old_first = range_.first_row;
    range_.include(cell.row, cell.column);
    if (was_empty) {
      // The first value adopts the pending formats only when they belong to its own row; otherwise
      // they are discarded.
      if (pending_row_ == cell.row) {
        Row& row = rows_[cell.row];
        row.style = pending_row_style_;
        row.cells = std::move(pending_cells_);
      }
      pending_cells_.clear();
      pending_row_style_.reset();
    } else if (range_.first_row < old_first) {
      prune();
    }
  }
  // Values are converted only for the rows that are sent.
  if (in_window(cell.row)) rows_[cell.row].cells.push_back(kept());
}

}  // namespace qv
