// Where the rows and columns of reshaped sheets went, and the addresses of a
// workbook moved with them as a spreadsheet moves them when rows or columns
// are inserted or deleted: a reference to a cell follows the cell, a range
// follows its ends (growing over rows inserted inside it, shrinking over rows
// deleted from it), and a reference whose cells were all deleted becomes
// #REF!. Sheet-qualified references ('My Sheet'!A1, Data!$A:$C) move with
// the sheet they name; references into other workbooks, three-dimensional
// references, names and table references stay as they are written.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xlsx/xlsx_cell_address.h"

namespace qv::xlsx {

// Where the positions of one axis (rows or columns) of a sheet went. The
// positions `first` to `first + count - 1` are those the page held; each of
// them that is still there went to a new position (`kept`, ascending in both),
// the others were deleted. Positions before `first` stay; positions past the
// held ones move by as many places as the held ones grew or shrank.
class AxisMoves {
 public:
  AxisMoves() = default;  // nothing moved
  AxisMoves(std::uint32_t first, std::uint64_t count, std::vector<std::pair<std::uint32_t, std::uint32_t>> kept,
            std::uint64_t new_count, std::uint32_t limit);

  // True when some position is not where it was.
  bool moves() const { return moves_; }
  // A position's new place; none when it was deleted or pushed past the limit.
  std::optional<std::uint32_t> position(std::uint32_t from) const;
  // The new ends of the positions first..last; none when all of them were
  // deleted. An end pushed past the limit stops at the limit.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> interval(std::uint32_t first, std::uint32_t last) const;

 private:
  // The position's new place before the limit is applied; none when deleted.
  std::optional<std::int64_t> unbounded(std::uint32_t from) const;
  std::optional<std::uint32_t> first_kept_from(std::uint32_t from) const;  // at or after
  std::optional<std::uint32_t> last_kept_to(std::uint32_t to) const;      // at or before

  bool moves_ = false;
  std::uint32_t first_ = 1;
  std::uint64_t count_ = 0;
  std::int64_t after_shift_ = 0;
  std::uint32_t limit_ = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> kept_;
};

// How one sheet's rows and columns moved. `rows` and `columns` are the moves
// a spreadsheet makes for the inserts and deletes; everything that names a
// range follows them. A sort moves cells past that: `cell_rows` tells where
// the rows' cells went (source row → row), and what belongs to a cell (its
// note, its link) follows it there.
struct SheetMoves {
  AxisMoves rows, columns;
  std::map<std::uint32_t, std::uint32_t> cell_rows;
};

class ReferenceMoves {
 public:
  void add(const std::string& sheet, SheetMoves moves);
  bool empty() const { return sheets_.empty(); }
  // The moves of the sheet of this name (letter case aside); null for none.
  const SheetMoves* of(std::string_view sheet) const;

  // A formula written on sheet `home` (its unqualified references are
  // home's; "" for a formula of no sheet, such as a defined name's).
  std::string formula(std::string_view text, std::string_view home) const;
  // A range ("B2:C4", "A1", "A:A", "3:5") of sheet `home`; none when its cells were all deleted.
  std::optional<std::string> range(std::string_view text, std::string_view home) const;
  // A list of ranges separated by blanks (a "sqref"), without the ranges that
  // went; "" when none is left.
  std::string range_list(std::string_view text, std::string_view home) const;
  // Where a cell of sheet `home` went with what belongs to it (sorts included);
  // none when it was deleted.
  std::optional<CellAddress> cell(CellAddress address, std::string_view home) const;

  // Column `column` of the table `table` was deleted: a table reference that
  // names it through its table (Items[qty], Items[[#This Row],[qty]]) reads
  // #REF! in every moved formula. Names compare without regard to ASCII case.
  void add_deleted_table_column(std::string table, std::string column);

 private:
  std::string moved_formula(std::string_view text, std::string_view home) const;
  // `text` with the table references naming a deleted column as #REF!.
  std::string without_deleted_table_columns(std::string text) const;

  std::vector<std::pair<std::string, SheetMoves>> sheets_;
  std::vector<std::pair<std::string, std::string>> deleted_table_columns_;  // (table, column)
};

}  // namespace qv::xlsx
