// The parts of a workbook with their addresses moved after rows or columns of
// some sheets were inserted, deleted or sorted (xlsx_reference_moves.h). Each
// function takes a part's text and gives it back with only the addresses
// changed, so a part that refers to no moved cell comes back byte for byte.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "xlsx/rewrite/xlsx_reference_moves.h"

namespace qv::xlsx {

// A worksheet named `sheet`: its formulas (a shared formula reading moved
// cells becomes one formula per cell), merged ranges, conditional formats,
// validations, links, autofilter, frozen pane and selection. Where
// `rows_written` the sheet's rows were written anew with their formulas moved
// already, and they are copied as they are.
std::string move_worksheet_addresses(std::string_view text, const ReferenceMoves& moves, std::string_view sheet,
                                     bool rows_written);
// A merged range ("B4:C6") of sheet `sheet` moved: one within a row goes
// with its row's cells, any other follows the inserts and deletes, and after
// a sort it goes with its rows' cells where they stay together and in order.
// None when it is no merge any more: it went, shrank to a single cell, or a
// sort parted its rows (its cells then keep their values, unmerged).
std::optional<std::string> moved_merged_range(std::string_view ref, const ReferenceMoves& moves, std::string_view sheet);
// The workbook part: its defined names (the print area and titles among them).
std::string move_defined_names(std::string_view text, const ReferenceMoves& moves);
// A chart: the ranges its series and titles read.
std::string move_chart_references(std::string_view text, const ReferenceMoves& moves);
// The text a cell of the moved sheet shows, where it can be told (none when
// it is empty or holds a shared string).
using MovedCellText = std::function<std::optional<std::string>(CellAddress)>;

// A table of sheet `sheet`: its range, autofilter, sort and column formulas;
// a column deleted inside it loses its entry, a column inserted inside it
// gets one named as its header cell (`header_text`, at its moved place) where
// that text is another column's name nowhere in the table, else "ColumnN".
// `part` names the table's part in a refusal of its tree's size.
std::string move_table_addresses(std::string_view text, const ReferenceMoves& moves, std::string_view sheet,
                                 const MovedCellText& header_text = {}, std::string_view part = {});

// The text of the cell at `cell` in a worksheet's text: an inline string's
// or a formula's text result, a number or boolean as stored; none for a
// shared string, an empty cell or no cell.
std::optional<std::string> worksheet_cell_text(std::string_view worksheet, CellAddress cell);
// The notes of sheet `sheet` (the comments part): each goes with its cell; a
// deleted cell's note goes.
std::string move_notes(std::string_view text, const ReferenceMoves& moves, std::string_view sheet);
// The drawing of those notes (legacy VML): each note's box goes with its cell.
std::string move_note_shapes(std::string_view text, const ReferenceMoves& moves, std::string_view sheet);
// The drawing of sheet `sheet`: pictures and charts anchored to cells move
// with the rows and columns they are anchored to.
std::string move_drawing_anchors(std::string_view text, const ReferenceMoves& moves, std::string_view sheet);

}  // namespace qv::xlsx
