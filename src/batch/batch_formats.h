// The format passes of the batch export, one file each under src/batch/, each
// named by one line of the dispatch table in batch_export.cpp. How a pass is
// built: batch_pass.h.
#pragma once

#include "batch/batch_pass.h"
#include "core/result.h"

namespace qv {

// "csv", "tsv", "txt" (batch_delimited_text.cpp): one record per accepted row,
// the delimiter ',', TAB or space; every record as many fields as the first.
Status write_delimited_batch(BatchRun& run, char delimiter);
// "json" (batch_json.cpp): one array of typed rows.
Status write_json_batch(BatchRun& run);
// "sql" (batch_sql.cpp): one INSERT INTO exported_table per accepted row.
Status write_sql_batch(BatchRun& run);

}  // namespace qv
