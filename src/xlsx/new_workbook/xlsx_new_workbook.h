// A new XLSX workbook from the page's sheets: one worksheet per sheet in list
// order, the selected rows one under the other from the first row, each cell
// a number (when its whole text is a finite decimal number) or a text, with
// a cell format from its CellStyle; empty texts become blank cells that keep
// their format. Optionally the first row frozen and column widths fitted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/result.h"
#include "export/appended_source_rows.h"
#include "export/export_progress.h"

namespace qv::xlsx {

// Writes the workbook to `destination_path` through a temporary file in the
// same folder, so nothing is written there on failure. Per-row progress goes
// through `progress` (before each row); the end-of-run event is the caller's.
// Rows of `appended` (the source's rows past the page's) follow each sheet's
// page rows. Failures: a limit text of xlsx_limits.h for a cell beyond the
// worksheet's size or a text too long, else the writer's error text.
Status write_new_workbook(const std::vector<MultiSheetData>& sheets, const std::vector<std::uint64_t>& columns,
                          const std::string& destination_path, const ExportOptions& options,
                          const AppendedSourceRows& appended, RowProgress& progress);

}  // namespace qv::xlsx
