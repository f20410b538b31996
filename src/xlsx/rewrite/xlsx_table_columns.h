// The tables of the worksheets a rewrite edits. A table names its columns
// after its header cells, and a spreadsheet keeps the two in step: when the
// page edits a table's header cell, the table's column takes the cell's new
// text as its name (made non-empty and unique within the table, as a
// spreadsheet makes it, and the cell shows that name), and the formulas that
// name the column through its table (structured references) name it anew.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "reading/xlsx/package_parts.h"
#include "reading/xlsx/zip_package.h"
#include "xlsx/rewrite/xlsx_package.h"
#include "xlsx/rewrite/xlsx_worksheet_editor.h"

namespace qv::xlsx {

struct TableColumnRename {
  std::string table;  // the table's name
  std::string old_name, new_name;
  std::string sheet_part;  // the worksheet that holds the table
  std::uint32_t first_row = 0, first_column = 0, last_row = 0, last_column = 0;  // the table's range
};

// `formula` with every structured reference to column `old_name` of
// `table` naming `new_name`: Table[old], Table[[#This Row],[old]],
// Table[[old]:[other]], and with `inside_table` also those that name no
// table ([@old], [old]). Table and column names compare without regard to
// ASCII case; texts in quotes and quoted sheet names are left as they are.
// Nothing when no reference changed.
std::optional<std::string> rename_table_column_references(std::string_view formula, const TableColumnRename& rename,
                                                          bool inside_table);

// Renames the columns of the tables whose header cells the page edited, in
// the worksheets of `editors` (by part name), before those are serialized:
// the table parts go into `edits`; a header cell whose text is empty or
// another column's name shows the name its column gets. Failure: a table
// part of a changed worksheet cannot be read (the text names it and the
// worksheet's sheet, as `parts` lists it), since an edit of its header
// cannot be told from any other.
Result<std::vector<TableColumnRename>> rename_edited_table_columns(
    const ZipPackage& package, const WorkbookParts& parts,
    const std::map<std::string, std::unique_ptr<WorksheetEditor>>& editors, PackageEdits& edits);

// Tells `moves` the table columns that its column moves delete, in the
// tables of every sheet whose columns moved, so that the formulas naming
// them read #REF!. The table parts are read from `edits` where they are
// there already. Failure: a table part of such a sheet cannot be read
// (the text names it and its sheet).
Status add_deleted_table_columns(const ZipPackage& package, const WorkbookParts& parts, ReferenceMoves& moves,
                                 const PackageEdits* edits = nullptr);

// Then the formulas that name the renamed columns follow, on every
// worksheet (as `edits` left it), in the renamed tables' own formulas and
// in the workbook's defined names. Failure: a part cannot be read.
Status rename_table_column_formulas(const ZipPackage& package, const WorkbookParts& parts,
                                    const std::vector<TableColumnRename>& renames, PackageEdits& edits);

}  // namespace qv::xlsx
