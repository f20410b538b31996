// Cell addresses in A1 form, and moving the relative references of a formula.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qv::xlsx {

// A cell position, both numbers from 1.
struct CellAddress {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
};

// "C5" gives {5, 3}; dollar signs are allowed ("$C$5"); nothing for anything else
// or for positions outside a worksheet.
std::optional<CellAddress> parse_cell_address(std::string_view text);
// "A1:D10" or "A1" as (first, last); nothing when either end is no address.
std::optional<std::pair<CellAddress, CellAddress>> parse_cell_range(std::string_view text);
// 3 gives "C", 28 gives "AB".
std::string column_name(std::uint32_t column);
std::string cell_address_text(CellAddress address);

// The formula as it reads when copied `row_offset` rows down and `column_offset`
// columns right: relative references move (A1, A$1, A:A, 1:1), absolute parts
// stay; texts in quotes, quoted sheet names and bracketed table references are
// kept as they are. A reference moved off the worksheet becomes #REF!.
std::string shift_formula_references(std::string_view formula, std::int64_t row_offset, std::int64_t column_offset);

// The formula of a cell on `from_row` as it reads once that row's cells went
// to `to_row`, each column c to column_to(c) (nothing: not written), as a
// spreadsheet moves references when it moves cells: when the formula reads
// only cells of its own row (relative-row references on its own sheet; a
// range of the row moves by its ends) and each column it refers to went
// somewhere. Nothing when it reads anything else (other rows, whole columns,
// other sheets, defined names, tables) or a column that was not written.
std::optional<std::string> formula_for_moved_row(std::string_view formula, std::uint32_t from_row, std::uint32_t to_row,
                                                 const std::function<std::optional<std::uint32_t>(std::uint32_t)>& column_to);

}  // namespace qv::xlsx
