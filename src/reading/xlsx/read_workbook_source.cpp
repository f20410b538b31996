/*
 * Opens an XLSX workbook and reads its sheets in workbook order, skipping those the options'
 * filter turns down. read_each_sheet does the opening, the filtering and the stopping, and each
 * public overload supplies only how one sheet is read. The row overload folds the plain and styled
 * handlers into one row callback; the piece overload hands its handler to read_sheet_pieces.
 * Reading stops at the first failing status or unreadable sheet, so later sheets are never opened.
 */
#include "reading/xlsx/read_workbook_source.h"

#include "reading/reader_texts.h"
#include "reading/xlsx/sheet_rows.h"
#include "reading/xlsx/xlsx_workbook.h"

namespace qv {
namespace {

// Opens the workbook and reads each wanted sheet in order with `read_sheet`.
template <typename ReadSheet>
Status read_each_sheet(const std::string& path, const SourceReadOptions& options, const ReadSheet& read_sheet) {
  auto opened = XlsxWorkbook::open(path);
  if (!opened) return opened.status();
  const XlsxWorkbook& workbook = *opened.value();
  SheetRowsOptions plan;
  plan.threads = options.sheet_threads;
  plan.batch_cells = options.sheet_batch_cells;
  for (std::size_t i = 0; i < workbook.sheets().size(); ++i) {
    const std::string& name = workbook.sheets()[i].name;
    // When no filter is set, every sheet is read.
    if (options.sheet_wanted && !options.sheet_wanted(name)) continue;
    SheetReadResult result = read_sheet(workbook, i, plan);
    // A failed read returns at once, before any later sheet is read.
    if (!result.status) return result.status;
    // A sheet that cannot be read ends the reading: its rows would be missing without a word.
    if (result.sheet_unreadable) {
      return Status::failure(reader_texts::sheet_unreadable(name, result.unreadable_because));
    }
  }
  return Status::ok();
}

}  // namespace

Status read_workbook_source(const std::string& path, const SourceReadOptions& options, const FilledRowHandler* plain,
                            const StyledRowHandler* styled) {
  return read_each_sheet(path, options, [&](const XlsxWorkbook& workbook, std::size_t i, const SheetRowsOptions& plan) {
    const std::string& name = workbook.sheets()[i].name;
    // The callback takes `name` and the handlers by reference and is used only while this one
    // sheet is read.
    SheetRowCallback on_row = [&](const std::vector<CellValue>& row, std::size_t filled,
                                  const std::vector<const CellStyle*>* styles) {
      // The styles vector is dereferenced only when `styled` is set, which is also the only case
      // in which read_sheet_rows is asked for styles through its third argument.
      if (styled != nullptr) return (*styled)(name, row, *styles);
      return (*plain)(name, row, filled);
    };
    return read_sheet_rows(workbook, i, styled != nullptr, options.workbook_cell, on_row, plan);
  });
}

Status read_workbook_source(const std::string& path, const SourceReadOptions& options, RowPieceHandler& pieces) {
  return read_each_sheet(path, options, [&](const XlsxWorkbook& workbook, std::size_t i, const SheetRowsOptions& plan) {
    return read_sheet_pieces(workbook, i, options.workbook_cell, pieces, plan);
  });
}

}  // namespace qv
