// The rows one sheet contributes to an export, in the grid's order: the
// page's rows, then the source's rows past the page's (merged into the page's
// rows for a sorted sheet), all through one row selection.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.h"
#include "core/result.h"
#include "export/appended_source_rows.h"
#include "export/export_rows.h"

namespace qv {

// A selected row as a writer sees it.
struct ExportRowView {
  const ExportRow& row;
  // For a row read again from the source: its cells' styles, one per source
  // cell (empty when the source has none). Null for a row of the page.
  const std::vector<const nlohmann::json*>* source_styles = nullptr;
};

using ExportRowHandler = std::function<Status(const ExportRowView& row)>;

// Feeds every selected row of `sheet` to `handler`: the header row, then the
// data rows as the grid orders them. Without a sort the page's rows come
// first, then the appended ones; with one the appended rows are merged in
// by the grid's sorts (the keys the page's rows had when each sort ran), a
// page row first among equal keys. Appended rows
// get source_row values after the page's rows (page row count + k, k counted
// in source order), so their numbers say nothing of their place.
Status for_each_export_row(const MultiSheetData& sheet, const std::vector<std::uint64_t>& columns,
                           const ExportOptions& options, const AppendedSourceRows& appended,
                           const ExportRowHandler& handler);

// The number of rows for_each_export_row would feed.
Result<std::uint64_t> count_export_rows(const MultiSheetData& sheet, const std::vector<std::uint64_t>& columns,
                                        const ExportOptions& options, const AppendedSourceRows& appended);

// The rows of a whole run (every sheet), the `total` of its progress events;
// counts past the 32-bit range are held at its maximum.
Result<std::uint32_t> count_run_rows(const std::vector<MultiSheetData>& sheets,
                                     const std::vector<std::uint64_t>& columns, const ExportOptions& options,
                                     const AppendedSourceRows& appended);

// The style of selected cell `position` of `row`, or null: at the sheet column
// that cell came from, in the page's styles for a page row and in its source
// styles for an appended row. (`columns` is the run's column list; the row
// already knows each cell's column.)
const nlohmann::json* export_row_cell_style(const MultiSheetData& sheet, const ExportRowView& row,
                                            const std::vector<std::uint64_t>& columns, std::size_t position);

}  // namespace qv
