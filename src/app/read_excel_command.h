// "read_excel": reads `path`, streams the file to the page through the loading
// worker on the blocking pool, and answers null once the worker has ended, or
// the worker's failure text when the file could not be read whole, or "Task
// failed: {}" when the worker ended abnormally. When sheets of a workbook
// could not be read and were left out, it answers the text that names them.
#pragma once

#include <functional>
#include <string>

#include "app/page_call.h"
#include "app/runtime.h"
#include "core/event_sink.h"
#include "core/result.h"

namespace qv {

// The loading worker: a failure text, or the text naming the sheets left out (empty when none was).
using WorkbookStreamer = std::function<Result<std::string>(EventSink& app, const std::string& path)>;

// Runs on a worker thread of `runtime`; returns once the job is handed over.
void run_read_excel(PageCall call, Runtime& runtime, WorkbookStreamer stream);
void run_read_excel(PageCall call, Runtime& runtime);  // with the real loading worker

}  // namespace qv
