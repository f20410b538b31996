// The rows past the page's of an export's cut sheets, read from the source
// once and held for as many replays as the export needs (the count, then the
// writing). Rows stay in memory up to a budget shared by all sheets; past it
// the largest sheet's rows go to one unnamed temporary file. A sorted sheet
// spills its rows as sorted runs and replays them through a k-way merge, so
// it comes out in key order whatever its size; equal keys keep the order the
// rows were added in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/temporary_file.h"

namespace qv {

struct SpooledRow {
  std::uint64_t source_row = 0;
  std::vector<std::string> cells;
  // One per cell, or none: 0 for no style, else the caller's style number.
  std::vector<std::uint32_t> style_ids;
  // The key a sorted sheet orders by (empty for other sheets).
  std::u16string sort_key;
};

using SpooledRowHandler = std::function<Status(SpooledRow& row)>;

class RowSpool {
 public:
  static constexpr std::size_t kDefaultMemoryBudget = 32u << 20;

  explicit RowSpool(std::size_t memory_budget = kDefaultMemoryBudget) : budget_(memory_budget) {}
  RowSpool(RowSpool&&) noexcept = default;
  RowSpool& operator=(RowSpool&&) noexcept = default;

  // Starts the rows of a sheet; its number for add() and replay(). A sorted
  // sheet replays by sort_key, ascending or descending.
  std::size_t add_sheet(bool sorted, bool descending);
  // Adds a row at the end of `sheet`. A failure to spill is returned.
  Status add(std::size_t sheet, const SpooledRow& row);
  // Ends adding (sorts what sorted sheets hold in memory).
  void finish();

  std::uint64_t rows(std::size_t sheet) const { return sheets_[sheet].rows; }
  // Calls `handler` for each row of `sheet` in its order; the row is lent for
  // the call. The handler's first failure stops the replay and is returned.
  Status replay(std::size_t sheet, const SpooledRowHandler& handler) const;

 private:
  // Part of the temporary file.
  struct Region {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
  };
  // A record held in memory: where it is in the sheet's buffer, and its key.
  struct Entry {
    std::size_t offset = 0;
    std::size_t size = 0;
    std::u16string key;
  };
  struct Sheet {
    bool sorted = false;
    bool descending = false;
    std::uint64_t rows = 0;
    std::string memory;           // records added since the last spill
    std::vector<Entry> entries;   // sorted sheets: one per record of `memory`
    std::vector<Region> spilled;  // in the order written (runs, for sorted sheets)
    std::size_t memory_bytes = 0;
  };

  Status spill(Sheet& sheet);
  Status replay_merged(const Sheet& sheet, const SpooledRowHandler& handler) const;

  std::size_t budget_;
  std::size_t held_ = 0;  // memory_bytes of all sheets
  std::vector<Sheet> sheets_;
  TemporaryFile file_;
};

}  // namespace qv
