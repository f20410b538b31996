#include "core/cell_style_rows.h"

#include <utility>

namespace qv {

using nlohmann::json;

CellStyleRows::CellStyleRows(const std::vector<std::vector<json>>& rows) {
  Builder builder;
  for (const auto& row : rows) {
    for (const json& style : row) builder.add_cell(style);
    builder.end_row();
  }
  *this = builder.finish();
}

json CellStyleRows::to_json() const {
  json rows = json::array();
  for (std::size_t r = 0; r < size(); ++r) {
    json row = json::array();
    for (std::size_t c = 0; c < row_size(r); ++c) row.push_back(at(r, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

CellStyleRows::Builder::Builder() { rows_.styles_.emplace_back(nullptr); }

void CellStyleRows::Builder::add_cell(json style) {
  if (style.is_null() || (style.is_object() && style.empty())) {
    rows_.cell_styles_.push_back(0);
    return;
  }
  // The text tells styles apart as they were sent: 1 and 1.0 stay two styles.
  // Texts read from JSON are valid UTF-8, so the strict dump cannot fail.
  std::string text = style.dump();
  auto [known, added] = known_.try_emplace(std::move(text), static_cast<std::uint32_t>(rows_.styles_.size()));
  if (added) rows_.styles_.push_back(std::move(style));
  rows_.cell_styles_.push_back(known->second);
}

void CellStyleRows::Builder::end_row() { rows_.row_ends_.push_back(rows_.cell_styles_.size()); }

CellStyleRows CellStyleRows::Builder::finish() {
  rows_.styles_.shrink_to_fit();
  rows_.cell_styles_.shrink_to_fit();
  rows_.row_ends_.shrink_to_fit();
  known_.clear();
  return std::move(rows_);
}

}  // namespace qv
