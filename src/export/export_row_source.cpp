#include "export/export_row_source.h"

#include <algorithm>
#include <limits>

namespace qv {

Status for_each_export_row(const MultiSheetData& sheet, const std::vector<std::uint64_t>& columns,
                           const ExportOptions& options, const AppendedSourceRows& appended,
                           const ExportRowHandler& handler) {
  SheetRowSelector selector(columns, options);
  // One row buffer for the whole sheet, so its cells' storage is reused.
  ExportRow row;
  for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
    if (selector.select_into(i, sheet.rows[i], row)) {
      if (Status status = handler(ExportRowView{row, nullptr}); !status) return status;
    }
  }
  if (!appended.has_source()) return Status::ok();
  // Appended rows are numbered on after the page's rows: the number only has
  // to stay clear of the page's style rows (their styles travel with them)
  // and of 0, which would make a row the header.
  const std::uint64_t first_index = std::max<std::uint64_t>(sheet.rows.size(), 1);
  return appended.for_each(sheet, [&](AppendedRow& source) -> Status {
    const std::uint64_t index = first_index + (source.source_row - kPageRowLimit);
    if (!selector.select_into(index, source.cells, row)) return Status::ok();
    return handler(ExportRowView{row, &source.styles});
  });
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
