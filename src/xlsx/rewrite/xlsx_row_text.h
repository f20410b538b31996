// A worksheet row read and moved as text, without a tree: the row element's
// attributes, one cell's element, and the whole row written at another place
// with its cells' columns and formulas moved. Every byte the move does not
// change (values, formats, inline strings, extension lists) is copied as it
// stands, so that a sheet of a million rows moves at the speed of copying
// its text. The text must be a well-formed row (the worksheet was read
// through an XML parser before); a row that is not reads as no row.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "xlsx/rewrite/xlsx_reference_moves.h"

namespace qv::xlsx {

// The attributes of the row element that starts `row_text` other than its
// position and cell span, as XML text with a leading blank (as they are
// written, double-quoted); without `with_hidden`, no hidden flag. "" for none.
std::string row_text_attributes(std::string_view row_text, bool with_hidden);
// True when the row element that starts `row_text` is hidden.
bool row_text_hidden(std::string_view row_text);

// The element of the cell in column `column` of the row `row_text` (whose
// cells without a position follow the one before them), as written; none
// when the row has no such cell.
std::optional<std::string_view> row_text_cell(std::string_view row_text, std::uint32_t column);

// A cell element that holds nothing but one value element of plain text (no
// references, no CDATA): its type as written ("n" when it has none) and
// that text. None for any other cell.
struct PlainCellValue {
  std::string_view type;
  std::string_view value;
};
std::optional<PlainCellValue> row_text_plain_value(std::string_view cell_text);

// The text of a shared formula's group and the cell that holds it.
struct SharedFormulaText {
  std::uint32_t row = 0, column = 0;
  std::string text;
};

// How one row moves: from row `from` to row `to`, each cell's column as the
// columns of `sheet` moved in `moves` (a cell of a deleted column goes),
// each formula with its references moved (a cell of a shared formula gets
// its own text, from `shared_text` by the group's number). With `sorted`, a
// row a sort took to `to`: its formulas read as copies of themselves there,
// and the row element takes these attributes (as row_text_attributes gives
// them) in place of its own.
struct RowTextMove {
  std::uint32_t from = 0, to = 0;
  const ReferenceMoves* moves = nullptr;
  std::string_view sheet;
  const std::string* sorted = nullptr;
  std::function<std::optional<SharedFormulaText>(const std::string& group)> shared_text;
};

// Appends the row of `row_text` (a row element and what follows it up to the
// next row) moved as `move` tells; an array formula keeps its array, its
// range moved. False, with nothing appended, when the text holds no
// well-formed row.
bool append_moved_row(std::string& out, std::string_view row_text, const RowTextMove& move);

}  // namespace qv::xlsx
