#include "export/export_row_source.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "export/grid_sort.h"

namespace qv {
namespace {

// The combined key (grid_sort.h) of page row `row` from the keys the sorts
// recorded, the latest first. False when the latest sort has no key for the
// row; a row an earlier sort did not see gets a key that stops there.
bool page_row_sort_key(const MultiSheetData& sheet, std::size_t row, std::u16string& key) {
  key.clear();
  for (auto sort = sheet.sorts.rbegin(); sort != sheet.sorts.rend(); ++sort) {
    if (row >= sort->keys.size() || !sort->keys[row]) return sort != sheet.sorts.rbegin();
    append_sort_component(key, grid_sort_key(*sort->keys[row]), sort->descending);
  }
  return true;
}

}  // namespace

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
  // the appended rows come sorted by the same sorts; merging the two by the
  // keys the page's rows had when the sorts ran keeps the whole sheet in the
  // grid's order, a page row going first among equal keys (it precedes in
  // the source). The header row stays first.
  const bool merging = appending && !sheet.sorts.empty();
  const std::size_t page_rows = merging ? std::min<std::size_t>(sheet.rows.size(), 1) : sheet.rows.size();
  while (next_page_row < page_rows) {
    if (Status status = page_row(); !status) return status;
  }
  if (!appending) return Status::ok();

  std::u16string page_key;
  bool page_key_known = false;
  std::size_t page_key_row = 0;  // the page row page_key belongs to (0: none yet)
  // True when the next page row goes before an appended row of `source_key`.
  // A row the latest sort did not place (inserted after it) has no key and
  // stays right after the page row before it.
  auto page_row_first = [&](const std::u16string& source_key) {
    if (page_key_row != next_page_row) {
      page_key_known = page_row_sort_key(sheet, next_page_row, page_key);
      page_key_row = next_page_row;
    }
    return !page_key_known || !(source_key < page_key);
  };

  // Appended rows are numbered on after the page's rows: the number only has
  // to stay clear of the page's style rows (their styles travel with them)
  // and of 0, which would make a row the header.
  const std::uint64_t first_index = std::max<std::uint64_t>(sheet.rows.size(), 1);
  Status status = appended.for_each(sheet, [&](AppendedRow& source) -> Status {
    if (merging) {
      while (next_page_row < sheet.rows.size() && page_row_first(source.sort_key)) {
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
