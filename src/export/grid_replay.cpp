/*
 * Replays the grid's row and column operations over the sheet as loaded. rows_ holds each
 * position's origin row (none for an inserted row) and whether the grid held that row. columns_
 * maps grid columns to source columns. apply turns each operation into a GridStep and checks
 * indices against the rows the grid holds. For a sort it builds a key for every row, reading
 * off-grid rows through source_text, then stable-sorts all rows but the header on several threads.
 */
#include "export/grid_replay.h"

#include <algorithm>

#include "core/ordered_pieces.h"
#include "export/grid_sort.h"

namespace qv {

namespace {

// A sort of fewer positions runs on the calling thread alone; a stretch of
// a larger one holds at least this many.
constexpr std::size_t kPositionsPerStretch = 16384;

// How many stretches `count` positions are cut into, and where stretch `k` of them starts.
std::size_t stretches_of(std::size_t count) {
  // 100000 positions give 6 stretches by size, capped by default_piece_workers(); fewer than 16384
  // give 1.
  return std::min(default_piece_workers(), std::max<std::size_t>(1, count / kPositionsPerStretch));
}
std::size_t stretch_start(std::size_t count, std::size_t stretches, std::size_t k) { return count * k / stretches; }

// std::stable_sort of `order` by `before`, its stretches sorted on several
// threads and then merged pairwise; a merge keeps the left stretch's
// entries first among equals, so the order is the one stable order.
template <typename Before>
void stable_sort_on_threads(std::vector<std::uint64_t>& order, const Before& before) {
  const std::size_t stretches = stretches_of(order.size());
  std::vector<std::size_t> starts;
  // starts holds stretches+1 boundaries, and the last one is order.size().
  for (std::size_t k = 0; k <= stretches; ++k) starts.push_back(stretch_start(order.size(), stretches, k));
  const auto at = [&](std::size_t position) { return order.begin() + static_cast<std::ptrdiff_t>(position); };
  run_on_threads(stretches, [&](std::size_t k) { std::stable_sort(at(starts[k]), at(starts[k + 1]), before); });
  // Each round merges neighbouring pairs in parallel and keeps every other boundary. An odd
  // leftover stretch waits a round: boundaries 0,3,6,10 merge [0,6) and leave [6,10), then 0,6,10
  // merge to 0,10.
  while (starts.size() > 2) {
    const std::size_t merges = (starts.size() - 1) / 2;
    run_on_threads(merges, [&](std::size_t m) {
      std::inplace_merge(at(starts[2 * m]), at(starts[2 * m + 1]), at(starts[2 * m + 2]), before);
    });
    std::vector<std::size_t> merged;
    for (std::size_t k = 0; k < starts.size(); k += 2) merged.push_back(starts[k]);
    if (merged.back() != starts.back()) merged.push_back(starts.back());
    starts = std::move(merged);
  }
}

std::string operation_outside_text(std::string_view what, std::uint64_t index, std::uint64_t held) {
  return "The grid's operations name " + std::string(what) + " " + std::to_string(index) + " of " +
         std::to_string(held) + " that the sheet held";
}

}  // namespace

GridReplay::GridReplay(std::uint64_t page_rows, std::uint64_t sheet_rows, std::uint64_t page_columns) {
  // Positions cover the page's rows and any sheet rows beyond them; only the first page_rows start
  // in the grid.
  rows_.resize(std::max(page_rows, sheet_rows));
  for (std::uint64_t r = 0; r < rows_.size(); ++r) rows_[r] = Row{r, r < page_rows};
  columns_.resize(page_columns);
  for (std::uint64_t c = 0; c < page_columns; ++c) columns_[c] = c;
}

std::pair<std::uint64_t, std::uint64_t> GridReplay::loaded_shape(const MultiSheetData& sheet) {
  // Counts back from the current rows and columns: each insert takes one away and each delete adds
  // one back, clamped at 0. So 10 rows after 2 inserts and 1 delete give 9.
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
    // Gives the position of the index-th in-grid row. An index equal to the in-grid count gives
    // the position just past the last in-grid row, so an insert can go at the end.
    if (seen == index) return p;
    ++seen;
    after_last = p + 1;
  }
  // With no in-grid rows, index 0 maps to position 0.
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
      // The header (index 0) cannot be deleted, and the index must name a held row.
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
  // A sort names its column by index and must give one key per in-grid row, in grid order.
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
    // A missing key counts as empty text.
    if (rows_[p].in_grid) keys[p] = grid_sort_key(operation.keys[grid_index++].value_or(std::string()));
  }
  // The rows past the grid's, read in stretches on several threads.
  if (source_column) {
    // Off-grid rows with an origin read their key from the source at the sort column; inserted
    // rows, or a sort on an inserted column, keep empty keys.
    const std::size_t stretches = stretches_of(rows_.size());
    run_on_threads(stretches, [&](std::size_t k) {
      const std::size_t last = stretch_start(rows_.size(), stretches, k + 1);
      for (std::size_t p = stretch_start(rows_.size(), stretches, k); p < last; ++p) {
        if (!rows_[p].in_grid && rows_[p].origin) keys[p] = grid_sort_key(source_text(*rows_[p].origin, *source_column));
      }
    });
  }
  step.kind = GridStep::Kind::SortRows;
  // Position 0, the header, stays out of the order and remains first in rows_.
  for (std::uint64_t p = 1; p < rows_.size(); ++p) step.order.push_back(p);
  stable_sort_on_threads(step.order, [&](std::uint64_t a, std::uint64_t b) {
    return sorts_before(keys[a], keys[b], operation.descending);
  });
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  sorted.push_back(rows_.front());
  // step.order lists the old positions in their new sequence.
  for (const std::uint64_t p : step.order) sorted.push_back(rows_[p]);
  rows_ = std::move(sorted);
  return step;
}

}  // namespace qv
