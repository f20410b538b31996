// What an inserted row or column would push off the end of a worksheet: the
// insert moves the sheet's last row (or column) past the limit, and with it
// whatever that row holds. Spreadsheets refuse such an insert rather than
// lose anything, and so does the rewrite.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "reading/xlsx/zip_package.h"
#include "xlsx/xlsx_cell_address.h"
#include "xlsx/rewrite/xlsx_package.h"
#include "xlsx/rewrite/xlsx_worksheet_editor.h"

namespace qv::xlsx {

// The first cell of the worksheet's last row (with `rows`) or last column
// that holds a value or a formula, a note (`notes`: the cells of the
// sheet's notes) or part of a merged range; none when that row or column
// holds nothing of these.
std::optional<CellAddress> first_cell_pushed_off(const WorksheetEditor& editor, const std::vector<CellAddress>& notes,
                                                 bool rows);

// The cells that the notes of the worksheet part `part` (of the sheet
// `sheet`) belong to, as `edits` leave its notes part. Failure: that part
// cannot be read (the text names it and the sheet).
Result<std::vector<CellAddress>> note_cells(const ZipPackage& package, const PackageEdits& edits,
                                            const std::string& part, std::string_view sheet);

}  // namespace qv::xlsx
