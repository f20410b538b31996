// A workbook's "sheet-chunk" as the page holds it: the loader sends each row
// up to its last value and each style row up to its last style other than the
// chunk's "fill_style"; the page fills both up to the widest row with null and
// that style.
#pragma once

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

namespace qv::testing {

inline nlohmann::json filled_chunk(nlohmann::json chunk) {
  std::size_t width = 0;
  for (const auto& row : chunk["data"]) width = std::max(width, row.size());
  for (auto& row : chunk["data"]) row.insert(row.end(), width - row.size(), nullptr);
  if (chunk["styles"].is_array()) {
    for (auto& row : chunk["styles"]) row.insert(row.end(), width - row.size(), chunk["fill_style"]);
  }
  return chunk;
}

}  // namespace qv::testing
