// The ODS and DBF writers of the preview export. Both write every sheet of
// the run, in list order, with the rows the row selection keeps (the page's
// rows, then the source's rows past them); both ignore the cell styles,
// freezeHeader, autoSizeColumns and skipEmptyColumns. Per-row progress.
//
// As with the text writers, the caller commits run.out and sends the
// end-of-run event on success.
#pragma once

#include "core/result.h"
#include "export/sheet_writers.h"

namespace qv {

// "ods": one table per sheet, named as the sheet; a cell whose whole text is
// a finite decimal number becomes a number cell, every other cell a text cell.
Status write_ods_sheets(SheetExportRun& run);

// "dbf": one table holding the rows of every sheet, sheet after sheet, with
// character fields Col0, Col1, ... (as many as the widest row has cells), each
// as wide as its longest cell in UTF-8 bytes (1 to 255; longer texts are cut
// at a character boundary). A run without rows writes nothing: the caller
// leaves run.out uncommitted, so no file appears.
Status write_dbf_sheets(SheetExportRun& run);

}  // namespace qv
