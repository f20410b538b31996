// A worksheet that moves itself as the grid's rows and columns moved. Each
// operation of the grid (export/grid_replay.h), in the order the user made
// it, moves the worksheet's own rows and columns, every cell with its value,
// format, formula, note and link, also outside the rows and columns the page
// held; then everything in the workbook that names a cell (other sheets'
// formulas, names, ranges, tables, charts) is moved as a spreadsheet moves
// it (xlsx_moved_workbook.h), before the next operation. A sort moves cells
// only: each sorted row's formulas read as copies at their new row, notes
// and links go with their cells, hidden rows with their cells, heights stay
// with their places, validations go with their cells row by row, a merge
// goes with its rows where they stay together (and is undone where they do
// not), and nothing else that names a cell follows.
//
// The worksheet is read once, however many operations it carries: each
// step moves its rows as text, row by row, into the rows of the next step
// (a sort holds the rows it orders as the text they were), and only the
// worksheet without its rows is parsed and edited as a tree.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/export_notes.h"
#include "core/records.h"
#include "core/result.h"
#include "export/grid_replay.h"
#include "reading/xlsx/package_parts.h"
#include "reading/xlsx/shared_strings.h"
#include "reading/xlsx/zip_package.h"
#include "xlsx/rewrite/xlsx_package.h"
#include "xlsx/rewrite/xlsx_worksheet_editor.h"

namespace qv::xlsx {

// A worksheet the operations of its sheet moved, as they left it.
struct MovedWorksheet {
  std::string sheet;
  std::unique_ptr<WorksheetEditor> editor;  // from WorksheetEditor::from_moved_rows
};
// The worksheets moved so far in an export, by part: the rows of one move
// with the addresses of another sheet moved after it.
using MovedWorksheets = std::map<std::string, MovedWorksheet>;

// One worksheet of a package being edited, and where the page's rows and
// columns start in it (the loader's first row and column).
struct ReplayedWorksheet {
  const qv::ZipPackage& package;
  const WorkbookParts& parts;
  const qv::SharedStrings& shared_strings;
  std::string part;
  std::string sheet;
  std::uint32_t first_row = 1, first_column = 1;
};

// Replays the operations of `sheet` on the worksheet; `as_read` is the
// worksheet as the source holds it, whose cells give the keys of rows past
// the page's. Returns where the grid's rows and columns ended up; the
// worksheet as they left it goes into `moved` (nothing when no operation
// moved it), while `edits` holds its text without rows. A sort that moved
// the rows of merged cells apart leaves them unmerged, and `notes` gets a
// text naming them. Failure: an operation that does not fit the sheet, an
// insert that would push a value, formula, note or merged cell off the
// sheet's end (a spreadsheet refuses it; the text names the sheet and the
// first such cell), a move that cuts through a pivot table, or a part that
// cannot be read.
Result<qv::GridReplay> replay_grid_operations(const ReplayedWorksheet& worksheet, const qv::MultiSheetData& sheet,
                                              const WorksheetEditor& as_read, MovedWorksheets& moved,
                                              PackageEdits& edits, ExportNotes& notes);

}  // namespace qv::xlsx
