// Moves the addresses of a whole workbook package after rows or columns of
// some of its sheets moved: every worksheet's formulas and ranges, the
// defined names, the notes and their drawings, the tables, the pivot tables'
// places and their caches' sources, the drawings' anchors and the charts'
// ranges. Parts already edited are taken from `edits`; a part that names no
// moved cell is left as it is stored.
#pragma once

#include <set>
#include <string>

#include "core/result.h"
#include "reading/xlsx/package_parts.h"
#include "reading/xlsx/zip_package.h"
#include "xlsx/rewrite/xlsx_package.h"
#include "xlsx/rewrite/xlsx_reference_moves.h"

namespace qv::xlsx {

// `rows_written`: the sheets whose rows were written anew, formulas moved.
// Failure: a part cannot be read, or a move cuts through a pivot table.
Status move_workbook_addresses(const ZipPackage& package, const WorkbookParts& parts, const ReferenceMoves& moves,
                               const std::set<std::string>& rows_written, PackageEdits& edits);

}  // namespace qv::xlsx
