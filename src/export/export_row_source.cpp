#include "export/export_row_source.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "export/grid_sort.h"

namespace qv {

Status for_each_export_row(const MultiSheetData& sheet, const std::vector<std::uint64_t>& columns,
                           const ExportOptions& options, const AppendedSourceRows& appended,
                           const ExportRowHandler& handler) {
  SheetRowSelector selector(columns, options);
  // One row buffer for the whole sheet, so its cells' storage is reused.
  ExportRow row;
  std::size_t next_page_row = 0;
  auto page_row = [&]() -> Status {
    const std::size_t i = next_page_row++;
    if (!selector.select_into(i, sheet.rows[i], row)) return Status::ok();
    return handler(ExportRowView{row, nullptr});
  };

  const bool appending = appended.has_rows(sheet);
  // A sorted sheet: the page's data rows are in the grid's order already, and
  // the appended rows come sorted by the same rule; merging the two keeps the
  // whole sheet sorted, a page row going first among equal keys (it precedes
  // in the source). The header row stays first.
  const bool merging = appending && sheet.sort.has_value();
  const std::size_t page_rows = merging ? std::min<std::size_t>(sheet.rows.size(), 1) : sheet.rows.size();
  while (next_page_row < page_rows) {
    if (Status status = page_row(); !status) return status;
  }
  if (!appending) return Status::ok();

  std::u16string page_key;
  std::size_t page_key_row = 0;  // the page row page_key belongs to (0: none yet)
  auto next_page_key = [&]() -> const std::u16string& {
    if (page_key_row != next_page_row) {
      const auto& cells = sheet.rows[next_page_row];
      const std::uint64_t column = sheet.sort->column;
      page_key = grid_sort_key(column < cells.size() ? std::string_view(cells[column]) : std::string_view());
      page_key_row = next_page_row;
    }
    return page_key;
  };

  // Appended rows are numbered on after the page's rows: the number only has
  // to stay clear of the page's style rows (their styles travel with them)
  // and of 0, which would make a row the header.
  const std::uint64_t first_index = std::max<std::uint64_t>(sheet.rows.size(), 1);
  Status status = appended.for_each(sheet, [&](AppendedRow& source) -> Status {
    if (merging) {
      while (next_page_row < sheet.rows.size() &&
             !sorts_before(source.sort_key, next_page_key(), sheet.sort->descending)) {
        if (Status page = page_row(); !page) return page;
      }
    }
    const std::uint64_t index = first_index + (source.source_row - kPageRowLimit);
    if (!selector.select_into(index, source.cells, row)) return Status::ok();
    return handler(ExportRowView{row, &source.styles});
  });
  if (!status) return status;
  while (next_page_row < sheet.rows.size()) {
    if (Status page = page_row(); !page) return page;
  }
  return Status::ok();
}

Result<std::uint64_t> count_export_rows(const MultiSheetData& sheet, const std::vector<std::uint64_t>& columns,
                                        const ExportOptions& options, const AppendedSourceRows& appended) {
  std::uint64_t count = 0;
  Status status = for_each_export_row(sheet, columns, options, appended, [&](const ExportRowView&) {
    ++count;
    return Status::ok();
  });
  if (!status) return status;
  return count;
}

Result<std::uint32_t> count_run_rows(const std::vector<MultiSheetData>& sheets,
                                     const std::vector<std::uint64_t>& columns, const ExportOptions& options,
                                     const AppendedSourceRows& appended) {
  std::uint64_t total = 0;
  for (const auto& sheet : sheets) {
    auto rows = count_export_rows(sheet, columns, options, appended);
    if (!rows) return rows.status();
    total += rows.value();
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
}

const nlohmann::json* export_row_cell_style(const MultiSheetData& sheet, const ExportRowView& row,
                                            const std::vector<std::uint64_t>&, std::size_t position) {
  const std::uint64_t column = row.row.column_of(position);
  if (row.source_styles == nullptr) return sheet_cell_style(sheet, row.row.source_row, column);
  if (column >= row.source_styles->size()) return nullptr;
  const nlohmann::json* style = (*row.source_styles)[column];
  return style != nullptr && style->is_object() ? style : nullptr;
}

}  // namespace qv
