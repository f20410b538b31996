/*
 * Converts libxlsxwriter error codes, errno values and a worksheet's unchecked rows-file errors
 * into failing Status values with readable text.
 */
#include "xlsx/xlsx_writer_failures.h"

#include <cerrno>
#include <cstdio>

#include "core/os_error.h"

namespace qv::xlsx {

Status writer_failure(lxw_error error) { return Status::failure(lxw_strerror(error)); }

// A zero error number is reported as EIO.
Status os_failure(int error_number) { return Status::failure(io_error_to_text(error_number != 0 ? error_number : EIO)); }

Status rows_file_status(const lxw_worksheet* worksheet) {
  FILE* rows = worksheet->optimize_tmpfile;
  if (rows != nullptr && ferror_unlocked(rows)) return os_failure(errno);
  return Status::ok();
}

}  // namespace qv::xlsx
