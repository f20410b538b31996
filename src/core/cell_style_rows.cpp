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

std::uint32_t CellStyleRows::Builder::index_of(json style) {
  if (style.is_null() || (style.is_object() && style.empty())) return 0;
  // The text tells styles apart as they were sent: 1 and 1.0 stay two styles.
  // Texts read from JSON are valid UTF-8, so the strict dump cannot fail.
  std::string text = style.dump();
  auto [known, added] = known_.try_emplace(std::move(text), static_cast<std::uint32_t>(rows_.styles_.size()));
  if (added) rows_.styles_.push_back(std::move(style));
  return known->second;
}

void CellStyleRows::add_style_index(std::uint32_t index) {
  if (!wide_ && index > 0xFFFF) {
    // More distinct styles than 16 bits tell apart: every index goes to 32 bits.
    for (std::size_t c = 0; c < narrow_styles_.size(); ++c) wide_styles_.push_back(narrow_styles_[c]);
    narrow_styles_ = PackedArray<std::uint16_t>();
    wide_ = true;
  }
  if (wide_) {
    wide_styles_.push_back(index);
  } else {
    narrow_styles_.push_back(static_cast<std::uint16_t>(index));
  }
}

void CellStyleRows::Builder::add_cell(json style) { rows_.add_style_index(index_of(std::move(style))); }

void CellStyleRows::Builder::end_row() { rows_.row_ends_.push_back(rows_.cells()); }

void CellStyleRows::Builder::append(const CellStyleRows& more) {
  // Each distinct style of `more` is looked up once; its cells take the index found.
  std::vector<std::uint32_t> index(more.styles_.size());
  for (std::size_t s = 0; s < more.styles_.size(); ++s) index[s] = index_of(more.styles_[s]);
  for (std::size_t r = 0; r < more.size(); ++r) {
    for (std::size_t c = more.row_begin(r); c < more.row_end(r); ++c) rows_.add_style_index(index[more.style_index(c)]);
    end_row();
  }
}

CellStyleRows CellStyleRows::Builder::finish() {
  rows_.styles_.shrink_to_fit();
  rows_.narrow_styles_.shrink_to_fit();
  rows_.wide_styles_.shrink_to_fit();
  rows_.row_ends_.shrink_to_fit();
  known_.clear();
  return std::move(rows_);
}

}  // namespace qv
