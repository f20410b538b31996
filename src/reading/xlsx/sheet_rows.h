// Reads one worksheet whole and hands out its used range row by row, each
// row as wide as the range, positions without a value as empty cells.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/cell_value.h"
#include "core/result.h"
#include "reading/read_source_rows.h"
#include "reading/xlsx/cell_log.h"
#include "reading/xlsx/xlsx_workbook.h"

namespace qv {

// `styles` is null unless styles were asked for. The positions of `row` from
// `filled` on hold the empty cell: no record of the sheet reached them.
using SheetRowCallback = std::function<Status(const std::vector<CellValue>& row, std::size_t filled,
                                              const std::vector<const CellStyle*>* styles)>;

struct SheetReadResult {
  // The callback's first failure, or a failure that ends the whole reading
  // (the temporary file of a large sheet could not be written, the
  // workbook's inflate budget is spent).
  Status status;
  // Set when the sheet itself could not be read; no row was handed out.
  bool sheet_unreadable = false;
  std::string unreadable_because;  // then the reader's text of why
};

struct SheetRowsOptions {
  // The cell log is kept in memory up to this size, then in a temporary file.
  std::size_t log_memory_limit = CellLog::kMemoryLimit;
  // Threads that build rows; 0 picks by the machine, 1 builds them on the calling thread.
  unsigned threads = 0;
  // Cells out of order are put right in this much memory: a log of up to
  // about half of it is sorted in memory, a larger one in sorted runs kept
  // in a temporary file and merged.
  std::size_t unordered_log_limit = 32u << 20;
  // Cells (rows times the range's width) built into rows at a time.
  std::size_t batch_cells = 8u << 10;
};

// The callback is called on the calling thread, one row at a time, in order.
SheetReadResult read_sheet_rows(const XlsxWorkbook& workbook, std::size_t sheet_index, bool with_styles,
                                WorkbookCellConverter convert, const SheetRowCallback& on_row,
                                const SheetRowsOptions& options = {});

// The same, a piece of rows at a time (RowPieceHandler), without styles.
SheetReadResult read_sheet_pieces(const XlsxWorkbook& workbook, std::size_t sheet_index, WorkbookCellConverter convert,
                                  RowPieceHandler& pieces, const SheetRowsOptions& options = {});

}  // namespace qv
