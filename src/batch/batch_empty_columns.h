// The empty-column pass of the batch export (skipEmptyColumns): one extra
// read of every source that narrows the column list to the columns holding
// something in some row, header rows included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/cell_value.h"
#include "reading/read_source_rows.h"

namespace qv {

// Marks the chosen columns that hold content in `row`: flag i stands for the
// cell at columns[i] (an index past the row's end counts as empty), or for
// row[i] when no columns are chosen. A cell is content unless it is null or
// the empty text, and the cells from `filled` on are empty and not looked at.
// The flags grow as needed and never shrink.
void scan_source_columns(const std::vector<std::uint64_t>& columns, std::vector<bool>& flags,
                         const std::vector<CellValue>& row, std::size_t filled);

// The column list after the scan: the chosen columns whose flag is set, in
// their order; with no columns chosen, the flagged positions (or still none
// when every position is flagged or there is no flag). A list left with no
// entry becomes the single index 2^64 - 1, past every row's end, so every
// row's selection is empty.
std::vector<std::uint64_t> columns_with_content(const std::vector<std::uint64_t>& columns,
                                                const std::vector<bool>& flags);

// Reads every source (a source that cannot be read is skipped with what it
// flagged before the failure) and returns the narrowed column list.
// The rows are read in pieces as `read` says (its plan), and scanned on the
// reading workers.
std::vector<std::uint64_t> scan_columns_with_content(const std::vector<std::string>& source_paths,
                                                     const std::vector<std::uint64_t>& columns,
                                                     const SourceReadOptions& read = {});

}  // namespace qv
