// Reads a piece of a worksheet's sheetData (a run of whole rows, cut before
// a "<row" tag) straight from its bytes, for the shapes worksheets written
// by spreadsheet programs use: rows and cells with their references, number,
// shared, inline, boolean, error, date and formula string cells, formulas
// with their cached value. It gives the sink what the tokenizer and the
// sheet handler give, call for call. Anything else (comments, CDATA,
// processing instructions, prefixed elements, rich text or phonetic runs, a
// row without a reference, cells out of order, unusual white space inside
// tags, malformed input, a limit reached) makes it decline, and the piece is
// then read by the tokenizer, so results and failures stay theirs.
#pragma once

#include <optional>
#include <string_view>

#include "reading/xlsx/sheet_handler.h"
#include "reading/xlsx/sheet_scanner.h"

namespace qv {

// Reads `piece` as if it started between two rows of sheetData. Cells from
// the sink's cells_wanted_before_row() on are handed on only as the box of
// their values (values_within). Returns where the rows stand after the
// piece, or nullopt when it declines: what the sink was given then counts
// for nothing and the piece is to be read by the tokenizer.
std::optional<SheetRowsPosition> read_sheet_rows_fast(std::string_view piece, const SharedStrings& strings,
                                                      const StylesTable& styles, SheetCellSink& sink);

}  // namespace qv
