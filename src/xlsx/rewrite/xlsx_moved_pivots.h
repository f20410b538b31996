// The pivot tables of a workbook after rows or columns of some sheets were
// inserted or deleted (xlsx_reference_moves.h). A spreadsheet lays a pivot
// table out anew from its cache at the place its part names, so that place
// goes with the pivot's cells; and the range a pivot cache reads follows its
// sheet's moves as every other range does. A part that names nothing moved
// comes back byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "xlsx/rewrite/xlsx_reference_moves.h"

namespace qv::xlsx {

// A pivot table part of the sheet `sheet`: its place (location) moved with
// its cells, its size kept. Failure: an inserted or deleted row or column
// cuts through the pivot table or takes it away, or a sort moves rows into
// or out of its rows, which a spreadsheet refuses; the text names the pivot
// table, its place and the sheet.
Result<std::string> move_pivot_table_location(std::string_view text, const ReferenceMoves& moves,
                                              std::string_view sheet);

// A pivot cache definition: the range of a sheet that its source reads
// (worksheetSource, and the ranges a consolidation reads), where that sheet
// moved. A source in another workbook or named by a defined name or table
// stays as written; the names themselves move elsewhere.
std::string move_pivot_cache_source(std::string_view text, const ReferenceMoves& moves);

}  // namespace qv::xlsx
