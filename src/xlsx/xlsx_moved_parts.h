// The parts of a workbook with their addresses moved after rows or columns of
// some sheets were inserted, deleted or sorted (xlsx_reference_moves.h). Each
// function takes a part's text and gives it back with only the addresses
// changed, so a part that refers to no moved cell comes back byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "xlsx/xlsx_reference_moves.h"

namespace qv::xlsx {

// A worksheet named `sheet`: its formulas (a shared formula reading moved
// cells becomes one formula per cell), merged ranges, conditional formats,
// validations, links, autofilter, frozen pane and selection. Where
// `rows_written` the sheet's rows were written anew with their formulas moved
// already, and they are copied as they are.
std::string move_worksheet_addresses(std::string_view text, const ReferenceMoves& moves, std::string_view sheet,
                                     bool rows_written);
// The workbook part: its defined names (the print area and titles among them).
std::string move_defined_names(std::string_view text, const ReferenceMoves& moves);
// A chart: the ranges its series and titles read.
std::string move_chart_references(std::string_view text, const ReferenceMoves& moves);
// A table of sheet `sheet`: its range, autofilter, sort and column formulas.
std::string move_table_addresses(std::string_view text, const ReferenceMoves& moves, std::string_view sheet);
// The notes of sheet `sheet` (the comments part): each goes with its cell; a
// deleted cell's note goes.
std::string move_notes(std::string_view text, const ReferenceMoves& moves, std::string_view sheet);
// The drawing of those notes (legacy VML): each note's box goes with its cell.
std::string move_note_shapes(std::string_view text, const ReferenceMoves& moves, std::string_view sheet);
// The drawing of sheet `sheet`: pictures and charts anchored to cells move
// with the rows and columns they are anchored to.
std::string move_drawing_anchors(std::string_view text, const ReferenceMoves& moves, std::string_view sheet);

}  // namespace qv::xlsx
