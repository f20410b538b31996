// Cell addresses in A1 form, and moving the relative references of a formula.
#pragma once

#include <cstdint>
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

}  // namespace qv::xlsx
