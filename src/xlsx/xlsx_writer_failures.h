// The failures of libxlsxwriter as the new-workbook writer reports them.
#pragma once

#include <xlsxwriter.h>

#include "core/result.h"

namespace qv::xlsx {

// The library's own text for `error`.
Status writer_failure(lxw_error error);

// The operating system's text for a failed call; a stream that only shows
// its error flag reads as a failed write.
Status os_failure(int error_number);

// The library writes each worksheet's rows to a temporary file and never
// checks those writes: a failed one (a full disk, a size limit) would leave
// rows out of the workbook and still answer success. The file's error flag
// shows it, and right after the call that failed errno holds the cause.
Status rows_file_status(const lxw_worksheet* worksheet);

}  // namespace qv::xlsx
