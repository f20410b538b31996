// "export_preview_rows": one piece of the rows and styles of an export's
// sheets, sent ahead of its "export_preview_data" call. Reads `exportId`,
// `piece` (counted from 0) and `sheets` (each {sheet, rows, cellStyles}: a
// stretch of rows of the export's sheet at position `sheet`), stages the rows
// (staged_export_rows.h) and answers null, or why the piece was refused,
// before returning, on the thread that delivers page calls: the piece's rows
// were read as its message was parsed, and staging them only moves them.
#pragma once

#include "app/page_call.h"
#include "app/staged_export_rows.h"

namespace qv {

void run_export_preview_rows(PageCall call, StagedExports& store);

}  // namespace qv
