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
#pragma once

#include <cstdint>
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

// Replays the operations of `sheet` on the worksheet, whose text is taken
// from `edits` where it is there already; `as_read` is the worksheet as the
// source holds it, whose cells give the keys of rows past the page's.
// Returns where the grid's rows and columns ended up; a sort that moved the
// rows of merged cells apart leaves them unmerged, and `notes` gets a text
// naming them. Failure: an operation that does not fit the sheet, or a part
// that cannot be read.
Result<qv::GridReplay> replay_grid_operations(const ReplayedWorksheet& worksheet, const qv::MultiSheetData& sheet,
                                              const WorksheetEditor& as_read, PackageEdits& edits, ExportNotes& notes);

// The worksheet's current text: from `edits`, else as stored.
Result<std::string> worksheet_text(const ReplayedWorksheet& worksheet, const PackageEdits& edits);

}  // namespace qv::xlsx
