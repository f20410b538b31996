#include "core/text_rows.h"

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
