// Turns a finished cell log into the rows of a sheet's used range: each row
// as wide as the range, positions without a record empty (with their
// column's format), rows without records in between filled in. Batches of
// rows are built from the log's segments on helper threads, a bounded
// number at a time, and handed to the callback in order on the calling
// thread, which stops at the callback's first failure.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "reading/xlsx/cell_log.h"
#include "reading/xlsx/cell_log_records.h"
#include "reading/xlsx/sheet_rows.h"

namespace qv {

using ColumnStyles = std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t>>;

struct SheetLog {
  const CellLog& log;
  const CellLogWriter& records;  // the range, the order and the segments of the log
  ColumnStyles column_styles;
};

struct RowAssembly {
  const StylesTable& styles;
  const SharedStrings& strings;
  bool with_styles = false;
  WorkbookCellConverter convert = nullptr;
  unsigned threads = 0;  // helper threads; 0 picks by the machine, 1 builds every row on the calling thread
  // The memory a log out of (row, column) order is sorted in (see cell_log_sort.h).
  std::size_t sort_memory_limit = 32u << 20;
  // Cells (rows times the range's width) built into rows at a time.
  std::size_t batch_cells = 8u << 10;
};

// The range must not be empty.
Status assemble_sheet_rows(const SheetLog& sheet, const RowAssembly& assembly, const SheetRowCallback& on_row);
// The same, each batch a piece of rows: prepared on the helper thread that
// built it (or this thread), taken in order on this thread. Styles are not read.
Status assemble_sheet_pieces(const SheetLog& sheet, const RowAssembly& assembly, std::string_view sheet_name,
                             RowPieceHandler& pieces);

}  // namespace qv
