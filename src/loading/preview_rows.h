// The loader's row handler: keeps the first rows of a text source for the page.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/cell_value.h"
#include "core/result.h"

namespace qv {

inline constexpr std::uint32_t PREVIEW_ROW_LIMIT = 500;

struct PreviewRows {
  std::uint32_t count = 0;
  std::vector<std::vector<CellValue>> rows;
  PreviewRows() { rows.reserve(PREVIEW_ROW_LIMIT); }
};

// Appends a copy of `row` while fewer than 500 rows are kept; past that it
// answers "PREVIEW_LIMIT_REACHED", which stops the reading.
Status collect_preview_row(PreviewRows& state, std::string_view sheet_name, const std::vector<CellValue>& row);

}  // namespace qv
