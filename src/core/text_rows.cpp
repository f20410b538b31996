#include "core/text_rows.h"

#include <utility>

namespace qv {

std::vector<std::string> TextRows::Row::to_strings() const {
  std::vector<std::string> cells;
  cells.reserve(size());
  for (std::string_view cell : *this) cells.emplace_back(cell);
  return cells;
}

TextRows::TextRows(const std::vector<std::vector<std::string>>& rows) {
  for (const auto& row : rows) add_row(row);
}

TextRows::TextRows(std::initializer_list<std::initializer_list<std::string_view>> rows) {
  for (const auto& row : rows) {
    for (std::string_view cell : row) add_cell(cell);
    end_row();
  }
}

void TextRows::add_row(const std::vector<std::string>& cells) {
  for (const std::string& cell : cells) add_cell(cell);
  end_row();
}

void TextRows::append(TextRows&& more) {
  if (empty()) {
    *this = std::move(more);
    return;
  }
  const std::uint64_t text_base = texts_.size();
  const std::uint64_t cell_base = cell_ends_.size();
  texts_.append(more.texts_.data(), more.texts_.size());
  for (std::size_t i = 0; i < more.cell_ends_.size(); ++i) cell_ends_.push_back(text_base + more.cell_ends_[i]);
  for (std::size_t i = 0; i < more.row_ends_.size(); ++i) row_ends_.push_back(cell_base + more.row_ends_[i]);
  more = TextRows();
}

void TextRows::shrink_to_fit() {
  texts_.shrink_to_fit();
  cell_ends_.shrink_to_fit();
  row_ends_.shrink_to_fit();
}

std::vector<std::vector<std::string>> TextRows::to_strings() const {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(size());
  for (std::size_t r = 0; r < size(); ++r) rows.push_back((*this)[r].to_strings());
  return rows;
}

}  // namespace qv
