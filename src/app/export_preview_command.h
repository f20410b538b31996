// "export_preview_data": reads `exportId` (optional: the id under which the
// page sent the sheets' rows ahead, see staged_export_rows.h), `sheets`,
// `destinationPath`, `format`, `options`, `columnsToInclude` and
// `sourcePath`, runs the sheet-export worker
// on the blocking pool, and answers null, or {"notes": [texts]} when the
// worker has something to tell the user about the written file (what it
// could not keep as the page showed it), the worker's failure text
// unchanged, or "Task panicked or failed to join: {}" when the worker ended
// abnormally.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/page_call.h"
#include "app/runtime.h"
#include "core/event_sink.h"
#include "core/export_notes.h"
#include "core/records.h"
#include "core/result.h"

namespace qv {

using PreviewExporter = std::function<Status(
    EventSink& app, std::vector<MultiSheetData> sheets, std::string destination_path, std::string format,
    ExportOptions options, std::vector<std::uint64_t> columns_to_include, std::optional<std::string> source_path,
    ExportNotes* notes)>;

// Runs on a worker thread of `runtime`; returns once the job is handed over.
void run_export_preview_data(PageCall call, Runtime& runtime, PreviewExporter exporter);
void run_export_preview_data(PageCall call, Runtime& runtime);  // with the real export worker

}  // namespace qv
