// The worker behind "export_batch_data": reads every source file again from
// disk and writes the rows of all of them, one source after another, into one
// output file in the requested format, with "export-progress" events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/batch_pass.h"
#include "core/event_sink.h"
#include "core/records.h"
#include "core/result.h"

namespace qv {

struct BatchExportJob {
  std::shared_ptr<EventSink> app;  // the only way out to the page
  std::vector<std::string> source_paths;
  std::vector<std::uint64_t> columns;  // empty: every cell of each row
  std::string destination_path;
  std::string format;  // as sent; lower-cased by the run
  std::vector<std::vector<nlohmann::json>> cell_styles;  // empty: no styles
  std::uint32_t total_rows = 0;  // the row total of the progress events only
  ExportOptions options;
  BatchEncodePlan encode;  // the same bytes for every plan
};

// Blocking. The output is written to a temporary file and put in place only
// when the whole export succeeded; on failure the temporary file is removed
// and an earlier file at the destination stays as it was. A destination that
// is the same file as a source (by any name) is refused before anything is
// read or written. Failure: the text of the failing step ("No source files
// provided", "Cannot export into {}: it is the same file as the source {}",
// "Failed to create directory: {}", an I/O text, a reader's or writer's text).
Status run_batch_export(BatchExportJob job);

}  // namespace qv
