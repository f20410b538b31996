/*
 * Converts between A1-style cell text and row and column numbers, and moves the references in a
 * formula. parse_cell_address and parse_cell_range rely on parse_ref_part for the reading, and
 * column_name is the inverse for columns. shift_formula_references walks formula_pieces, copying
 * every non-reference piece as it is and rewriting each reference through shifted_part, with
 * kMaxRows and kMaxColumns bounding the result.
 */
#include "xlsx/xlsx_cell_address.h"

#include <algorithm>

#include "xlsx/xlsx_formula_pieces.h"
#include "xlsx/xlsx_limits.h"

namespace qv::xlsx {

namespace {

// Moves `part` and writes it, or gives nothing when it leaves the worksheet.
std::optional<std::string> shifted_part(const RefPart& part, std::int64_t row_offset, std::int64_t column_offset) {
  // Column and row are each optional, so a whole-column or whole-row part moves only along its own
  // axis. A part marked with '$' keeps both its value and its '$'. For example, a relative C5 with
  // row_offset 2 and column_offset -1 gives B7.
  std::string out;
  if (part.column) {
    std::int64_t column = static_cast<std::int64_t>(*part.column) + (part.column_absolute ? 0 : column_offset);
    // Signed 64-bit sums let a negative offset drop below 1 and be refused instead of wrapping
    // around. For example, row 1 moved up one gives 0, and so nothing.
    if (column < 1 || column > static_cast<std::int64_t>(kMaxColumns)) return std::nullopt;
    if (part.column_absolute) out += '$';
    out += column_name(static_cast<std::uint32_t>(column));
  }
  if (part.row) {
    std::int64_t row = static_cast<std::int64_t>(*part.row) + (part.row_absolute ? 0 : row_offset);
    if (row < 1 || row > static_cast<std::int64_t>(kMaxRows)) return std::nullopt;
    if (part.row_absolute) out += '$';
    out += std::to_string(row);
  }
  return out;
}

}  // namespace

std::optional<CellAddress> parse_cell_address(std::string_view text) {
  const auto part = parse_ref_part(text);
  // Both letters and digits are required, so a whole-column or whole-row part is not a cell
  // address.
  if (!part || !part->column || !part->row) return std::nullopt;
  return CellAddress{static_cast<std::uint32_t>(*part->row), static_cast<std::uint32_t>(*part->column)};
}

std::optional<std::pair<CellAddress, CellAddress>> parse_cell_range(std::string_view text) {
  const auto colon = text.find(':');
  // With no colon, substr(0, npos) takes the whole text, and the single address serves as both
  // ends.
  const auto first = parse_cell_address(text.substr(0, colon));
  const auto last = colon == std::string_view::npos ? first : parse_cell_address(text.substr(colon + 1));
  if (!first || !last) return std::nullopt;
  return std::make_pair(*first, *last);
}

std::string column_name(std::uint32_t column) {
  std::string name;
  while (column > 0) {
    // The letters form a base-26 count without a zero digit, hence the -1 at each step. For 703:
    // 702 % 26 = 0 gives 'A' and leaves 27; 26 % 26 = 0 gives 'A' and leaves 1; 0 gives 'A'; so
    // the result is "AAA". Column 0 gives "".
    const std::uint32_t digit = (column - 1) % 26;
    name.insert(name.begin(), static_cast<char>('A' + digit));
    column = (column - 1) / 26;
  }
  return name;
}

std::string cell_address_text(CellAddress address) { return column_name(address.column) + std::to_string(address.row); }

std::string shift_formula_references(std::string_view formula, std::int64_t row_offset, std::int64_t column_offset) {
  std::string out;
  out.reserve(formula.size() + 8);
  for (const FormulaPiece& piece : formula_pieces(formula)) {
    if (piece.kind != FormulaPiece::Kind::Reference) {
      out.append(piece.text);
      continue;
    }
    const auto moved = shifted_part(piece.part, row_offset, column_offset);
    // If either the column or the row leaves the worksheet, the whole reference is written as
    // "#REF!".
    out += moved ? *moved : std::string("#REF!");
  }
  return out;
}

}  // namespace qv::xlsx
