// Rows of cell styles held compactly. The page sends one style per cell, and
// a sheet's cells share a handful of distinct styles: each distinct style is
// kept once, and each cell holds its index, in 16 bits while the distinct
// styles are that few, in 32 once they are more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/packed_array.h"

namespace qv {

class CellStyleRows {
 public:
  CellStyleRows() = default;
  // Rows built in code (each entry a style object, or null).
  CellStyleRows(const std::vector<std::vector<nlohmann::json>>& rows);  // NOLINT: converts as it stands

  std::size_t size() const { return row_ends_.size(); }
  bool empty() const { return row_ends_.empty(); }
  std::size_t row_size(std::size_t row) const { return row_end(row) - row_begin(row); }
  // The style of cell (row, column); null for a cell sent without one.
  const nlohmann::json& at(std::size_t row, std::size_t column) const {
    return styles_[style_index(row_begin(row) + column)];
  }
  std::size_t distinct_styles() const { return styles_.size(); }
  // The bytes the per-cell and per-row indexes hold (the distinct styles are few).
  std::size_t memory_bytes() const {
    return narrow_styles_.size() * sizeof(std::uint16_t) + wide_styles_.size() * sizeof(std::uint32_t) +
           row_ends_.size() * sizeof(std::uint64_t);
  }

  // The rows as nested JSON arrays, as the page sent them (empty styles as null).
  nlohmann::json to_json() const;

  // Builds the rows cell by cell, keeping each distinct style once.
  class Builder;

 private:
  std::size_t row_begin(std::size_t row) const { return row == 0 ? 0 : row_ends_[row - 1]; }
  std::size_t row_end(std::size_t row) const { return row_ends_[row]; }

  std::size_t cells() const { return wide_ ? wide_styles_.size() : narrow_styles_.size(); }
  std::uint32_t style_index(std::size_t cell) const { return wide_ ? wide_styles_[cell] : narrow_styles_[cell]; }
  void add_style_index(std::uint32_t index);

  std::vector<nlohmann::json> styles_;        // the distinct styles; entry 0 is null
  // Per cell: its style's index in styles_, in one of the two (wide_ tells which).
  PackedArray<std::uint16_t> narrow_styles_;
  PackedArray<std::uint32_t> wide_styles_;
  bool wide_ = false;
  PackedArray<std::uint64_t> row_ends_;       // per row: where its cells end
};

class CellStyleRows::Builder {
 public:
  Builder();
  // An empty object styles nothing and is kept as null.
  void add_cell(nlohmann::json style);
  void end_row();
  // Adds the rows of `more` after the rows built so far.
  void append(const CellStyleRows& more);
  std::size_t memory_bytes() const { return rows_.memory_bytes(); }
  CellStyleRows finish();

 private:
  std::uint32_t index_of(nlohmann::json style);

  CellStyleRows rows_;
  std::unordered_map<std::string, std::uint32_t> known_;  // a style's JSON text → its index
};

}  // namespace qv
