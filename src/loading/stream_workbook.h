// The loading worker behind "read_excel": reads one workbook or text file and
// streams its sheets to the page as "sheet-meta", "sheet-chunk", "file-done"
// and "excel-error" events.
#pragma once

#include <string>

#include "core/event_sink.h"
#include "core/result.h"

namespace qv {

// Emits the file's events through `app`. Returns a failure text when the file
// could not be read whole (the events already sent stay sent), so that
// "read_excel" can tell the page why. A workbook some of whose sheets cannot
// be read still sends the others and "file-done"; the text returned then
// names each sheet left out and why, one line each (empty when none was).
Result<std::string> stream_workbook(EventSink& app, const std::string& path);

}  // namespace qv
