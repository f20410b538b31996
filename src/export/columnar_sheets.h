// The columnar writers of the preview export: the selected rows of every
// sheet, sheet after sheet, as one table of text columns named col0, col1,
// ... in text order of the names (col0, col1, col10, col11, col2, ...), a
// row's missing cells as empty texts. The header row, when kept, is the
// first row of the table. One "export-progress" event before writing.
// When no row is selected nothing is written to `run.out`, and the caller
// should leave it uncommitted so that no file appears.
#pragma once

#include "core/result.h"
#include "export/sheet_writers.h"

namespace qv {

// "parquet": an Apache Parquet file.
Status write_parquet_sheets(SheetExportRun& run);
// "feather", "arrow": an Arrow IPC file.
Status write_feather_sheets(SheetExportRun& run);

}  // namespace qv
