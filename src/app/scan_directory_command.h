// "scan_directory": reads `path` and answers the JSON array of the spreadsheet
// files it stands for (folder_scan.h). The walk runs on the blocking pool so
// that a large tree holds no worker thread; only an argument failure fails.
#pragma once

#include "app/page_call.h"
#include "app/runtime.h"

namespace qv {

void run_scan_directory(PageCall call, Runtime& runtime);

}  // namespace qv
