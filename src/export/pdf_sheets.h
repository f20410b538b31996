// "pdf": the preview export's PDF document, one headed, framed table per
// sheet that has selected rows, in the compiled-in Roboto faces. Per-row
// progress while the layout is built; the document goes to the run's output
// only once the layout is whole.
#pragma once

#include <cstddef>

#include "export/sheet_writers.h"

namespace qv {

// The base font size of a sheet whose widest selected row has `cells` cells:
// 4 above 20, 6 above 12, 10 below 9, otherwise 8.
double pdf_base_font_size(std::size_t cells);

// Failure: a face that cannot be loaded ("Failed to load font ..."), or
// "Failed to save PDF: {}".
Status write_pdf_sheets(SheetExportRun& run);

}  // namespace qv
