#include "export/grid_replay.h"

#include <algorithm>

#include "export/grid_sort.h"

namespace qv {

namespace {

std::string operation_outside_text(std::string_view what, std::uint64_t index, std::uint64_t held) {
  return "The grid's operations name " + std::string(what) + " " + std::to_string(index) + " of " +
         std::to_string(held) + " that the sheet held";
}

}  // namespace

GridReplay::GridReplay(std::uint64_t page_rows, std::uint64_t sheet_rows, std::uint64_t page_columns) {
  rows_.resize(std::max(page_rows, sheet_rows));
  for (std::uint64_t r = 0; r < rows_.size(); ++r) rows_[r] = Row{r, r < page_rows};
  columns_.resize(page_columns);
  for (std::uint64_t c = 0; c < page_columns; ++c) columns_[c] = c;
}

std::pair<std::uint64_t, std::uint64_t> GridReplay::loaded_shape(const MultiSheetData& sheet) {
  std::int64_t rows = static_cast<std::int64_t>(sheet.rows.size());
  std::int64_t columns = sheet.rows.empty() ? 0 : static_cast<std::int64_t>(sheet.rows.front().size());
  using Kind = SheetOperation::Kind;
  for (const SheetOperation& operation : sheet.operations.value_or(std::vector<SheetOperation>{})) {
    if (operation.kind == Kind::InsertRow) --rows;
    if (operation.kind == Kind::DeleteRow) ++rows;
    if (operation.kind == Kind::InsertColumn) --columns;
    if (operation.kind == Kind::DeleteColumn) ++columns;
  }
  return {static_cast<std::uint64_t>(std::max<std::int64_t>(rows, 0)),
          static_cast<std::uint64_t>(std::max<std::int64_t>(columns, 0))};
}

std::optional<std::uint64_t> GridReplay::position_of_grid_row(std::uint64_t index) const {
  std::uint64_t seen = 0;
  std::optional<std::uint64_t> after_last;
  for (std::uint64_t p = 0; p < rows_.size(); ++p) {
    if (!rows_[p].in_grid) continue;
    if (seen == index) return p;
    ++seen;
    after_last = p + 1;
  }
  if (seen == index) return after_last.value_or(0);
  return std::nullopt;
}

std::vector<std::uint64_t> GridReplay::grid_rows() const {
  std::vector<std::uint64_t> positions;
  for (std::uint64_t p = 0; p < rows_.size(); ++p) {
    if (rows_[p].in_grid) positions.push_back(p);
  }
  return positions;
}

Result<GridStep> GridReplay::apply(const SheetOperation& operation, const SourceText& source_text) {
  using Kind = SheetOperation::Kind;
  GridStep step;
  const std::uint64_t held_rows = grid_rows().size();
  switch (operation.kind) {
    case Kind::InsertRow: {
      // The header stays first: a row goes at data row 1 at the earliest.
      const auto at = position_of_grid_row(std::max<std::uint64_t>(operation.index, 1));
      if (!at || operation.index > held_rows) {
        return Result<GridStep>::failure(operation_outside_text("row", operation.index, held_rows));
      }
      step.kind = GridStep::Kind::InsertRow;
      step.at = *at;
      rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(*at), Row{std::nullopt, true});
      return step;
    }
    case Kind::DeleteRow: {
      const auto at = operation.index == 0 || operation.index >= held_rows ? std::nullopt : position_of_grid_row(operation.index);
      if (!at) return Result<GridStep>::failure(operation_outside_text("row", operation.index, held_rows));
      step.kind = GridStep::Kind::DeleteRow;
      step.at = *at;
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*at));
      return step;
    }
    case Kind::InsertColumn: {
      if (operation.index > columns_.size()) {
        return Result<GridStep>::failure(operation_outside_text("column", operation.index, columns_.size()));
      }
      step.kind = GridStep::Kind::InsertColumn;
      step.at = operation.index;
      columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(operation.index), std::nullopt);
      return step;
    }
    case Kind::DeleteColumn: {
      if (operation.index >= columns_.size()) {
        return Result<GridStep>::failure(operation_outside_text("column", operation.index, columns_.size()));
      }
      step.kind = GridStep::Kind::DeleteColumn;
      step.at = operation.index;
      columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(operation.index));
      return step;
    }
    case Kind::Sort: break;
  }
  if (operation.index >= columns_.size()) {
    return Result<GridStep>::failure(operation_outside_text("column", operation.index, columns_.size()));
  }
  if (operation.keys.size() != held_rows) {
    return Result<GridStep>::failure("The grid's sort gives " + std::to_string(operation.keys.size()) +
                                     " keys for " + std::to_string(held_rows) + " rows");
  }
  const std::optional<std::uint64_t> source_column = columns_[operation.index];
  std::vector<std::u16string> keys(rows_.size());
  std::uint64_t grid_index = 0;
  for (std::uint64_t p = 0; p < rows_.size(); ++p) {
    if (rows_[p].in_grid) {
      keys[p] = grid_sort_key(operation.keys[grid_index++].value_or(std::string()));
    } else if (source_column && rows_[p].origin) {
      keys[p] = grid_sort_key(source_text(*rows_[p].origin, *source_column));
    }
  }
  step.kind = GridStep::Kind::SortRows;
  for (std::uint64_t p = 1; p < rows_.size(); ++p) step.order.push_back(p);
  std::stable_sort(step.order.begin(), step.order.end(), [&](std::uint64_t a, std::uint64_t b) {
    return sorts_before(keys[a], keys[b], operation.descending);
  });
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  sorted.push_back(rows_.front());
  for (const std::uint64_t p : step.order) sorted.push_back(rows_[p]);
  rows_ = std::move(sorted);
  return step;
}

}  // namespace qv
