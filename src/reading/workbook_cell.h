// One cell of a workbook sheet as the XLSX reader types it, and its two
// conversions into a cell value.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/cell_value.h"

namespace qv {

enum class WorkbookCellKind { Empty, Integer, Float, Text, Boolean, DateTime, DateTimeIso, DurationIso, Error };

struct WorkbookCell {
  WorkbookCellKind kind = WorkbookCellKind::Empty;
  std::int64_t integer = 0;   // Integer
  double number = 0;          // Float; DateTime: the serial day number
  bool boolean = false;       // Boolean
  std::string_view text;      // Text, DateTimeIso, DurationIso; Error: its code ("#DIV/0!")
};

// Typed: integers and finite floats as numbers ("inf", "-inf", "NaN" texts
// for the others), texts, booleans, null for empty cells, dates as the text of
// their serial number (45123, 45123.5), ISO texts unchanged, error codes.
CellValue workbook_cell_to_json(const WorkbookCell& cell);

// Every cell as its display text: numbers in plain positional notation
// without an exponent, "true"/"false", the empty text for empty cells.
CellValue workbook_cell_to_json_string(const WorkbookCell& cell);

namespace workbook_cell_detail {

// The text of a date's serial number or of a float that is not finite.
std::string json_number_text(const WorkbookCell& cell);

}  // namespace workbook_cell_detail

// As workbook_cell_to_json, into `out`: a text `out` already holds keeps its
// memory. Always inlined, so that a loop reading cells of several kinds
// dispatches on the kind once.
[[gnu::always_inline]] inline void assign_workbook_cell_json(const WorkbookCell& cell, CellValue& out) {
  switch (cell.kind) {
    case WorkbookCellKind::Empty: break;
    case WorkbookCellKind::Integer: assign_cell_value<std::int64_t>(out, cell.integer); return;
    case WorkbookCellKind::Float:
      if (std::isfinite(cell.number)) {
        assign_cell_value<double>(out, cell.number);
        return;
      }
      [[fallthrough]];
    case WorkbookCellKind::DateTime: assign_cell_value<std::string>(out, workbook_cell_detail::json_number_text(cell)); return;
    case WorkbookCellKind::Boolean: assign_cell_value<bool>(out, cell.boolean); return;
    case WorkbookCellKind::Text:
    case WorkbookCellKind::DateTimeIso:
    case WorkbookCellKind::DurationIso:
    case WorkbookCellKind::Error: assign_cell_value<std::string>(out, cell.text); return;
  }
  out.emplace<CellNull>();
}

}  // namespace qv
