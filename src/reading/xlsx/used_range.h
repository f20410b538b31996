// The smallest rectangle holding every cell with a value (1-based, inclusive).
#pragma once

#include <algorithm>
#include <cstdint>

namespace qv {

struct UsedRange {
  bool empty = true;
  std::uint32_t first_row = 0, first_column = 0, last_row = 0, last_column = 0;

  // The first call sets all four bounds to the cell; later calls only widen them. (5,3) then (2,7)
  // gives rows 2–5 and columns 3–7.
  void include(std::uint32_t row, std::uint32_t column) {
    if (empty) {
      empty = false;
      first_row = last_row = row;
      first_column = last_column = column;
      return;
    }
    first_row = std::min(first_row, row);
    last_row = std::max(last_row, row);
    first_column = std::min(first_column, column);
    last_column = std::max(last_column, column);
  }
  // Computed in 64 bits so the span cannot overflow; an empty range gives 0.
  std::uint64_t rows() const { return empty ? 0 : std::uint64_t(last_row) - first_row + 1; }
  std::uint64_t columns() const { return empty ? 0 : std::uint64_t(last_column) - first_column + 1; }
};

}  // namespace qv
