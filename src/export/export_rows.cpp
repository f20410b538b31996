/*
 * Decides which rows and cells of a sheet are exported. SheetRowSelector holds the column choice
 * and trims it once per row width. It applies the header, empty-row and duplicate options, and
 * remembers the cells of every kept data row so duplicates anywhere in the sheet are dropped.
 * filter_export_rows runs the selector over a sheet's rows in order. The style lookups read
 * cellStyles and return null unless an object is there.
 */
#include "export/export_rows.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace qv {
namespace {

bool is_blank(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::int32_t length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    UChar32 c;
    // Invalid UTF-8 sets c negative, so a malformed byte makes the cell non-blank.
    U8_NEXT(bytes, offset, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

// The cells joined with U+0000 between neighbours.
void fill_duplicate_key(const std::vector<std::string>& cells, std::string& key) {
  key.clear();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // The NUL separator keeps ["a","bc"] and ["ab","c"] apart, as "a\0bc" and "ab\0c".
    if (i > 0) key.push_back('\0');
    key += cells[i];
  }
}

}  // namespace

std::vector<std::string> select_columns_by_index(const std::vector<std::uint64_t>& columns,
                                                 const std::vector<std::string>& row) {
  std::vector<std::string> cells;
  cells.reserve(columns.size());
  for (std::uint64_t index : columns) {
    if (index < row.size()) cells.push_back(row[index]);
  }
  return cells;
}

bool cells_are_blank(const std::vector<std::string>& cells) {
  for (const auto& cell : cells) {
    if (!is_blank(cell)) return false;
  }
  return true;
}

SheetRowSelector::SheetRowSelector(const std::vector<std::uint64_t>& columns, const ExportOptions& options)
    : columns_(columns), options_(options) {}

const std::vector<std::uint64_t>& SheetRowSelector::columns_within(std::size_t width) {
  // within_width_ starts empty, so the first call always builds the list; later rows of the same
  // width reuse it.
  if (within_width_ != width) {
    within_.clear();
    for (std::uint64_t index : columns_) {
      if (index < width) within_.push_back(index);
    }
    within_width_ = width;
  }
  return within_;
}

bool SheetRowSelector::keeps(bool header, const ExportRow& out) {
  if (!header && options_.skipEmptyRows && cells_are_blank(out.cells)) return false;
  if (!header && options_.skipDuplicates) {
    fill_duplicate_key(out.cells, key_);
    // The header row never enters seen_, so a data row equal to the header is still kept.
    if (!seen_.insert(key_).second) return false;
  }
  return true;
}

std::vector<ExportRow> filter_export_rows(const TextRows& rows,
                                          const std::vector<std::uint64_t>& columns, const ExportOptions& options) {
  SheetRowSelector selector(columns, options);
  std::vector<ExportRow> selected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (auto row = selector.select(i, rows[i])) selected.push_back(std::move(*row));
  }
  return selected;
}

const nlohmann::json* export_cell_style(const MultiSheetData& sheet, std::uint64_t source_row,
                                        const std::vector<std::uint64_t>& columns, std::size_t position) {
  // Positions past the column list fall back to the position itself, which is the case where every
  // column was taken in order.
  return sheet_cell_style(sheet, source_row, position < columns.size() ? columns[position] : position);
}

const nlohmann::json* sheet_cell_style(const MultiSheetData& sheet, std::uint64_t source_row, std::uint64_t column) {
  if (!sheet.cellStyles || source_row >= sheet.cellStyles->size()) return nullptr;
  if (column >= sheet.cellStyles->row_size(source_row)) return nullptr;
  const nlohmann::json& style = sheet.cellStyles->at(source_row, column);
  return style.is_object() ? &style : nullptr;
}

}  // namespace qv
