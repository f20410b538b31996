// The rows of a worksheet written anew after one step of the grid's
// operations, from a plan of where each row goes: the rows of a large sheet
// are moved as text (xlsx_row_text.h) in stretches on several threads, and
// joined in the plan's order.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "xlsx/rewrite/xlsx_reference_moves.h"
#include "xlsx/rewrite/xlsx_worksheet_editor.h"

namespace qv::xlsx {

// One row of the rows written anew, in their order.
struct PlannedRow {
  enum class Kind : std::uint8_t {
    Moved,   // the row `from` at `to`, with the step's moves
    Kept,    // the row `from` at `to`, nothing moved (its shared formulas written out)
    Sorted,  // the row `from` taken by a sort to `to`: its formulas read as
             // copies there, and it takes the row element of place `to`
             // (height, format) and its own hidden flag; a place whose row
             // held nothing gets that element alone, when it has attributes
    Formed,  // a row inserted at `to`, formed as the row above it (its
             // attributes, not hidden, no cells); nothing when that has none
  };
  std::uint32_t from = 0, to = 0;
  Kind kind = Kind::Moved;
};

// Appends the planned rows, read from `editor`, to `out`: moved with
// `moves` as the formulas of the sheet `sheet` read. False when a row is
// not well-formed XML.
bool write_planned_rows(const WorksheetEditor& editor, const std::vector<PlannedRow>& plan, const ReferenceMoves& moves,
                        std::string_view sheet, MovedRows& out);

}  // namespace qv::xlsx
