// The one routine that reads a source file row by row: ".csv" as
// comma-separated text, ".tsv" and ".txt" as TAB-separated text (one sheet
// named "Data"), ".xlsx" and ".xls" as XLSX workbooks, every sheet in workbook
// order. Any other path (or one shorter than 4 bytes) gives success, no rows.
//
// Every cell becomes a CellValue through the caller's converters. The handler
// is called once per record (text) or once per row of a sheet's used range
// (workbook, each row as wide as the range, empty positions converted from an
// empty cell); its first failure stops the reading and is returned unchanged.
// Other failures are the reader's own texts (see reader_texts.h); a workbook
// sheet that cannot be read fails the reading with a text that names it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_value.h"
#include "core/result.h"
#include "reading/cell_style.h"
#include "reading/field_conversions.h"
#include "reading/workbook_cell.h"

namespace qv {

// Receives the sheet name ("Data" for text sources) and one row, lent for the call.
using RowHandler = std::function<Status(std::string_view sheet_name, const std::vector<CellValue>& row)>;

// The same, with the count of the row's positions that the source filled:
// those from `filled` on hold the reader's empty cell (a workbook row's
// positions after its last cell, a row of the used range without cells), so
// that a caller can take them as counted rather than look at each.
using FilledRowHandler =
    std::function<Status(std::string_view sheet_name, const std::vector<CellValue>& row, std::size_t filled)>;

// The same, with one style per cell (same positions as `row`). The styles are
// those of the workbook's cell formats; for text sources and for workbooks
// whose styles could not be read every entry is an empty style.
using StyledRowHandler = std::function<Status(std::string_view sheet_name, const std::vector<CellValue>& row,
                                              const std::vector<const CellStyle*>& styles)>;

// A piece: consecutive rows of one sheet, in file order, typed on one of the
// reader's worker threads (or on the calling thread where the reading runs
// there). Lent to the piece handler; the reader reuses it afterwards.
struct RowPiece {
  // What a caller works out from a piece before its turn; kept with the piece.
  struct Work {
    virtual ~Work() = default;
  };

  std::string_view sheet_name;
  // The piece's rows are (*rows)[0] to (*rows)[count - 1]. In `take` the
  // caller may swap *rows (and *filled) with vectors of its own to keep the
  // rows without copying them; the reader then reads later rows into those.
  std::vector<std::vector<CellValue>>* rows = nullptr;
  std::size_t count = 0;
  // Per row, the positions from its start that the source filled; the
  // others hold `*blank`. Null: every row is filled to its size.
  std::vector<std::size_t>* filled = nullptr;
  // Rows of the sheet's used range without any cell, each `*blank_row`
  // (filled to 0): `leading_blanks` of them before rows[0] (when count is 0
  // the piece is these rows alone), and, when `gaps` is set, (*gaps)[i]
  // before rows[i] for i >= 1. Text sources have none.
  std::uint64_t leading_blanks = 0;
  const std::vector<std::uint64_t>* gaps = nullptr;
  const std::vector<CellValue>* blank_row = nullptr;
  // The caller's result of `prepare`, reused from piece to piece; swappable.
  std::unique_ptr<Work>* work = nullptr;

  // Every row of the piece, blank ones included.
  std::uint64_t rows_in_all() const;
};

// Receives a source's rows a piece at a time. `prepare` runs once per piece
// with at least one row, on the thread that typed it (worker threads, several
// pieces at once, in any order); it sees the rows but not leading_blanks.
// `take` runs on the calling thread, in file order, once for every piece
// that holds a row (rows_in_all() > 0); its first failure stops the reading
// and is returned unchanged.
class RowPieceHandler {
 public:
  virtual ~RowPieceHandler() = default;
  virtual void prepare(RowPiece& piece) = 0;
  virtual Status take(RowPiece& piece) = 0;
};

// Converts one field of a text record.
using TextFieldConverter = CellValue (*)(std::string_view field);
// Converts one cell of a workbook sheet.
using WorkbookCellConverter = CellValue (*)(const WorkbookCell& cell);

// Whether the rows of a workbook's sheet (by name) are wanted.
using SheetFilter = std::function<bool(std::string_view sheet_name)>;

// How a large text file is read. It is read in stretches on worker threads,
// cut into pieces of whole records, and the pieces are split and typed on
// the workers; the rows reach the handler in file order on the calling
// thread. Tests make the sizes small to put every path to work.
struct TextReadPlan {
  std::size_t piece_size = 128u << 10;    // bytes of the file a worker reads at a time (at least 64)
  // How many bytes the pieces in hand may grow by to hold records longer
  // than a piece; past it the rest of the file is read on the calling thread.
  std::size_t long_record_budget = 16u << 20;
  unsigned workers = default_workers();   // 0: everything on the calling thread
  std::uint64_t pieces_from = 16u << 20;  // files smaller than this are read on the calling thread

  static unsigned default_workers();
};

struct SourceReadOptions {
  TextFieldConverter text_field = csv_field_to_json;
  WorkbookCellConverter workbook_cell = workbook_cell_to_json;
  // When set, a workbook's other sheets are passed over unread.
  SheetFilter sheet_wanted;
  // How large sources are shared out among the reader's threads; the rows
  // are the same for every plan.
  TextReadPlan text_plan;
  std::size_t sheet_batch_cells = 8u << 10;  // cells of a sheet built into rows at a time
  unsigned sheet_threads = 0;                // threads that build a sheet's rows; 0: by the machine
  std::size_t piece_rows = 1024;             // rows of a piece read on the calling thread
};

// `path` is opened exactly as passed; only the extension test lower-cases a copy.
Status read_source_rows(const std::string& path, const RowHandler& handler, const SourceReadOptions& options = {});

// As above, with the filled count of each row (a text record's is its size).
Status read_source_rows_filled(const std::string& path, const FilledRowHandler& handler,
                               const SourceReadOptions& options = {});

// As above, a piece of rows at a time (see RowPieceHandler).
Status read_source_pieces(const std::string& path, RowPieceHandler& handler, const SourceReadOptions& options = {});

// As above, with the cell styles of XLSX workbooks read from the package's
// styles part (whatever the file's extension, so ".xls" packages too).
Status read_source_rows_with_styles(const std::string& path, const StyledRowHandler& handler,
                                    const SourceReadOptions& options = {});

}  // namespace qv
