// The one routine that reads a source file row by row: ".csv" as
// comma-separated text, ".tsv" and ".txt" as TAB-separated text (one sheet
// named "Data"), ".xlsx" and ".xls" as XLSX workbooks, every sheet in workbook
// order. Any other path (or one shorter than 4 bytes) gives success, no rows.
//
// Every cell becomes a CellValue through the caller's converters. The handler
// is called once per record (text) or once per row of a sheet's used range
// (workbook, each row as wide as the range, empty positions converted from an
// empty cell); its first failure stops the reading and is returned unchanged.
// Other failures are the reader's own texts (see reader_texts.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>
#include <functional>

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

// Converts one field of a text record.
using TextFieldConverter = CellValue (*)(std::string_view field);
// Converts one cell of a workbook sheet.
using WorkbookCellConverter = CellValue (*)(const WorkbookCell& cell);

struct SourceReadOptions {
  TextFieldConverter text_field = csv_field_to_json;
  WorkbookCellConverter workbook_cell = workbook_cell_to_json;
};

// `path` is opened exactly as passed; only the extension test lower-cases a copy.
Status read_source_rows(const std::string& path, const RowHandler& handler, const SourceReadOptions& options = {});

// As above, with the filled count of each row (a text record's is its size).
Status read_source_rows_filled(const std::string& path, const FilledRowHandler& handler,
                               const SourceReadOptions& options = {});

// As above, with the cell styles of XLSX workbooks read from the package's
// styles part (whatever the file's extension, so ".xls" packages too).
Status read_source_rows_with_styles(const std::string& path, const StyledRowHandler& handler,
                                    const SourceReadOptions& options = {});

}  // namespace qv
