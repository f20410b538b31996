// The loader's row handler: keeps the first rows of a text source for the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_value.h"
#include "core/result.h"

namespace qv {

inline constexpr std::uint32_t PREVIEW_ROW_LIMIT = 500;

// The rows kept, compact: each as the JSON text of its cells up to its last
// field that holds a value, so that memory follows the text shown, not the
// fields that hold nothing (a record may have a million empty fields). The
// rows are sent as wide as the widest, as a workbook sheet's are.
class PreviewRows {
 public:
  std::uint32_t count() const { return static_cast<std::uint32_t>(ends_.size()); }
  // The width rows are sent at: up to the last field holding a value in any row.
  std::size_t width() const { return width_; }
  void add(const std::vector<CellValue>& row);
  // Appends the rows as a JSON array of rows, each width() cells wide, the
  // fields past a row's last value as empty texts (what those fields hold).
  void append_json(std::string& out) const;

 private:
  std::string cells_;                 // every row's cells as JSON, one after another, comma-separated
  std::vector<std::size_t> ends_;     // where each row's text ends in cells_
  std::vector<std::size_t> widths_;   // how many cells each row's text holds
  std::size_t width_ = 0;
};

// Keeps `row` while fewer than 500 rows are kept; past that it answers
// "PREVIEW_LIMIT_REACHED", which stops the reading.
Status collect_preview_row(PreviewRows& state, std::string_view sheet_name, const std::vector<CellValue>& row);

}  // namespace qv
