// Puts the records of a cell log written out of (row, column) order into
// that order, in bounded memory, whatever the log's size. The log is cut into
// stretches that fit the memory given (their bytes and their sort entries
// together); a log of one stretch is sorted in memory, a larger one is sorted
// stretch by stretch into runs written to an unnamed temporary file, and the
// runs are merged, a bounded number at a time.
//
// Records at one position come out in the order they were written, so a
// reader that lets a later record at a position overwrite an earlier one
// keeps the cell the part names last: the same cell the preview keeps.
#pragma once

#include <cstddef>
#include <functional>

#include "core/result.h"
#include "reading/xlsx/cell_log.h"
#include "reading/xlsx/cell_log_records.h"
#include "reading/xlsx/shared_strings.h"

namespace qv {

// Takes one record, lent for the call (its texts included); false stops the reading.
using LoggedCellHandler = std::function<bool(const LoggedCell& record)>;

// Hands every record of the finished `log` to `take` in (row, column) order.
// Fails only when the log or the temporary file cannot be read or written.
Status for_each_logged_cell_in_order(const CellLog& log, const SharedStrings& strings, std::size_t memory_limit,
                                     const LoggedCellHandler& take);

}  // namespace qv
