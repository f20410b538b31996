// Reading the two export records from the JSON the page sends: an object read
// by field name (keys visited in byte order, unknown keys skipped, missing
// required fields named in declaration order) or an array read by position.
// A failure carries the reason text that the argument reader wraps.
#pragma once

#include <nlohmann/json.hpp>

#include "app/staged_export_rows.h"
#include "core/page_message.h"
#include "core/records.h"
#include "core/result.h"

namespace qv {

// Fields: name, is_active, rows, cellStyles (null or left out: none; in the
// array form it must be present, null standing for none), then, by name only
// and each optional (null or left out: none), rowsHeldBack, sourceColumns,
// sourceRows and sorts (the grid's sorts, the earliest first, each
// {"sourceColumn": n or null, "direction": "asc" or "desc", "keys": one text
// or null per row}). The record read must be consistent: one source column
// per header cell, one source row per row, one sort key per row. Rows and
// styles that parse_page_message read ahead are taken from `cells` (moved
// out); the failure texts are those of the same values parsed. Rows and
// styles staged for the sheet (`staged`, taken) follow its own; a sheet
// with staged styles has styles even when its own are null.
Result<MultiSheetData> multi_sheet_data_from_json(const nlohmann::json& value, PreReadCells* cells = nullptr,
                                                  StagedSheet* staged = nullptr);

// One sheet's entry of a piece of rows sent ahead: sheet (its position in
// the export call's sheets), rows (as a MultiSheetData's) and cellStyles
// (null or left out: none); read from the piece's message as the export
// call's rows and styles are.
Result<SheetRowsPiece> sheet_rows_piece_from_json(const nlohmann::json& value, PreReadCells* cells);

// Fields: skipDuplicates, skipEmptyRows, skipEmptyColumns, includeHeader,
// freezeHeader, autoSizeColumns; all required.
Result<ExportOptions> export_options_from_json(const nlohmann::json& value);

}  // namespace qv
