// "pdf": the preview export's PDF document, one headed, framed table per
// sheet that has selected rows, in the compiled-in Roboto faces. Per-row
// progress while the layout is built; the document goes to the run's output
// only once the layout is whole.
#pragma once

#include "export/sheet_writers.h"
#include "formats/pdf_table_document.h"

namespace qv {

// Failure: a face that cannot be loaded ("Failed to load font ..."), a sheet
// of more columns than a PDF table may have, or "Failed to save PDF: {}".
Status write_pdf_sheets(SheetExportRun& run);

}  // namespace qv
