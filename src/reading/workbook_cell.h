// One cell of a workbook sheet as the XLSX reader types it, and its two
// conversions into a cell value.
#pragma once

#include <cstdint>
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
// The same into `out`: a text `out` already holds keeps its memory.
void assign_workbook_cell_json(const WorkbookCell& cell, CellValue& out);

// Every cell as its display text: numbers in plain positional notation
// without an exponent, "true"/"false", the empty text for empty cells.
CellValue workbook_cell_to_json_string(const WorkbookCell& cell);

}  // namespace qv
