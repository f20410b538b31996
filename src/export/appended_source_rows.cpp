#include "export/appended_source_rows.h"

#include <unordered_map>

#include "export/export_texts.h"
#include "export/grid_sort.h"
#include "export/page_cell_text.h"
#include "reading/cell_style.h"
#include "reading/loaded_sources.h"
#include "reading/read_source_rows.h"
#include "reading/reader_texts.h"

namespace qv {
namespace {

// Stops the reading once every cut sheet has its rows; never reaches the caller.
constexpr std::string_view kAllRowsRead = "\x01appended rows: all read";

// Numbers the distinct styles of the rows read, each converted to its JSON
// object once. Looked up by the reader's pointer and checked by value, since
// the reader may reuse an address for another style.
class StyleNumbers {
 public:
  explicit StyleNumbers(std::deque<nlohmann::json>& table) : table_(table) {}

  std::uint32_t number_for(const CellStyle* style) {
    if (style == nullptr) return 0;
    auto found = by_address_.find(style);
    if (found != by_address_.end() && found->second.style == *style) return found->second.number;
    nlohmann::json object = cell_style_json_value(*style);
    auto [known, added] = by_text_.try_emplace(object.dump(), static_cast<std::uint32_t>(table_.size() + 1));
    if (added) table_.push_back(std::move(object));
    by_address_[style] = Entry{*style, known->second};
    return known->second;
  }

 private:
  struct Entry {
    CellStyle style;
    std::uint32_t number = 0;
  };
  std::deque<nlohmann::json>& table_;
  std::unordered_map<const CellStyle*, Entry> by_address_;
  std::unordered_map<std::string, std::uint32_t> by_text_;
};

// Which source cell each appended cell takes (none: an empty cell), putting
// a row of `width` source cells in the page's column order: page column j
// takes source column `columns[j]`; source columns past the sheet's first
// row (`header_width`) and past every mapped column follow in their order.
// Cells a short row does not reach are left off its end, as the page would
// not have them either; an inserted column keeps its (empty) cell.
void map_source_columns(const std::optional<SourcePositions>& columns, std::size_t header_width, std::size_t width,
                        std::vector<std::optional<std::size_t>>& out) {
  out.clear();
  if (!columns) {
    for (std::size_t k = 0; k < width; ++k) out.emplace_back(k);
    return;
  }
  std::size_t kept = 0;
  std::size_t following = header_width;
  for (const auto& source : *columns) {
    if (source && *source + 1 > following) following = static_cast<std::size_t>(*source + 1);
    if (source && *source < width) {
      out.emplace_back(static_cast<std::size_t>(*source));
      kept = out.size();
    } else {
      out.emplace_back();
      if (!source) kept = out.size();
    }
  }
  out.resize(kept);
  for (std::size_t k = following; k < width; ++k) out.emplace_back(k);
}

// One cut sheet while the source is read.
struct CutSheet {
  const MultiSheetData* record = nullptr;
  std::size_t spool_sheet = 0;
  std::size_t header_width = 0;
  std::uint64_t taken = 0;
};

}  // namespace

Result<AppendedSourceRows> AppendedSourceRows::read(const std::vector<MultiSheetData>& sheets,
                                                    const std::optional<std::string>& source_path, bool with_styles,
                                                    std::size_t memory_budget) {
  AppendedSourceRows result;
  if (!source_path) return result;
  result.spool_ = RowSpool(memory_budget);
  std::unordered_map<std::string_view, CutSheet> cut;
  for (const MultiSheetData& sheet : sheets) {
    if (sheet.rowsHeldBack == 0 || cut.contains(sheet.name)) continue;
    // Combined sort keys compare ascending whatever the sorts' directions.
    const std::size_t number = result.spool_.add_sheet(!sheet.sorts.empty(), /*descending=*/false);
    cut.emplace(sheet.name, CutSheet{&sheet, number});
    result.sheet_numbers_.emplace(sheet.name, number);
  }
  // A sheet that the loader did not cut never needs the source.
  if (cut.empty()) return result;
  if (Status same = check_loaded_source(*source_path); !same) return same;
  if (std::optional<std::string> unreadable = unreadable_rows_of(*source_path)) {
    return Status::failure(export_texts::source_rows_unreadable(*source_path, *unreadable));
  }

  std::size_t unfinished = cut.size();
  bool started = false;
  std::string current_name;
  CutSheet* current = nullptr;  // the cut sheet being read, while it wants rows
  std::uint64_t index = 0;
  Status spool_failure;
  StyleNumbers style_numbers(result.styles_);
  std::vector<std::optional<std::size_t>> positions;
  SpooledRow spooled;
  std::string key_text;

  auto take_row = [&](std::string_view sheet_name, const std::vector<CellValue>& row,
                      const std::vector<const CellStyle*>* styles) -> Status {
    if (!started || sheet_name != current_name) {
      started = true;
      current_name.assign(sheet_name);
      index = 0;
      auto found = cut.find(current_name);
      current = found != cut.end() && found->second.taken < found->second.record->rowsHeldBack ? &found->second : nullptr;
    } else {
      ++index;
    }
    if (current == nullptr) return Status::ok();
    if (index == 0) current->header_width = row.size();
    if (index < kPageRowLimit) return Status::ok();

    map_source_columns(current->record->sourceColumns, current->header_width, row.size(), positions);
    spooled.source_row = index;
    spooled.cells.resize(positions.size());
    spooled.style_ids.clear();
    for (std::size_t j = 0; j < positions.size(); ++j) {
      if (positions[j]) assign_page_cell_text(row[*positions[j]], spooled.cells[j]);
      else spooled.cells[j].clear();
      if (styles != nullptr) {
        const CellStyle* style = positions[j] && *positions[j] < styles->size() ? (*styles)[*positions[j]] : nullptr;
        spooled.style_ids.push_back(style_numbers.number_for(style));
      }
    }
    // The row's keys come from the source columns sorted by, whether or not
    // the page still shows them; an inserted column's cell is empty.
    spooled.sort_key.clear();
    const auto& sorts = current->record->sorts;
    for (auto sort = sorts.rbegin(); sort != sorts.rend(); ++sort) {
      key_text.clear();
      if (sort->sourceColumn && *sort->sourceColumn < row.size()) {
        assign_page_cell_text(row[static_cast<std::size_t>(*sort->sourceColumn)], key_text);
      }
      append_sort_component(spooled.sort_key, grid_sort_key(key_text), sort->descending);
    }
    if (Status added = result.spool_.add(current->spool_sheet, spooled); !added) {
      spool_failure = added;
      return added;
    }
    if (++current->taken < current->record->rowsHeldBack) return Status::ok();
    current = nullptr;
    if (--unfinished == 0) return Status::failure(std::string(kAllRowsRead));
    return Status::ok();
  };

  Status status;
  if (with_styles) {
    status = read_source_rows_with_styles(
        *source_path, [&](std::string_view sheet, const std::vector<CellValue>& row,
                          const std::vector<const CellStyle*>& styles) { return take_row(sheet, row, &styles); });
  } else {
    status = read_source_rows(*source_path, [&](std::string_view sheet, const std::vector<CellValue>& row) {
      return take_row(sheet, row, nullptr);
    });
  }
  if (!spool_failure.is_ok()) return spool_failure;
  if (!status && status.message() != kAllRowsRead) {
    return Status::failure(export_texts::source_rows_unreadable(*source_path, status.message()));
  }
  // The source ended before the rows the loader counted: not the file loaded.
  if (unfinished > 0) return Status::failure(reader_texts::loaded_source_changed(*source_path));
  result.spool_.finish();
  return result;
}

Status AppendedSourceRows::for_each(const MultiSheetData& sheet, const AppendedRowHandler& handler) const {
  auto found = sheet_numbers_.find(sheet.name);
  if (found == sheet_numbers_.end()) return Status::ok();
  AppendedRow row;
  return spool_.replay(found->second, [&](SpooledRow& spooled) -> Status {
    row.source_row = spooled.source_row;
    row.cells.swap(spooled.cells);
    row.sort_key.swap(spooled.sort_key);
    row.styles.clear();
    for (const std::uint32_t number : spooled.style_ids) row.styles.push_back(number == 0 ? nullptr : &styles_[number - 1]);
    Status handled = handler(row);
    // Hands the storage back for the next row.
    row.cells.swap(spooled.cells);
    row.sort_key.swap(spooled.sort_key);
    return handled;
  });
}

}  // namespace qv
