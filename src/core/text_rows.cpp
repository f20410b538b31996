/*
 * Builds and reads back TextRows: add_cell appends a text and records its end relative to the
 * current row's start, end_row closes the row, and append splices whole collections by shifting
 * only the row-level offsets.
 */
#include "core/text_rows.h"

#include <limits>
#include <stdexcept>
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

void TextRows::add_cell(std::string_view text) {
  // The current row starts where the last closed row's texts end, or at 0. Example: after a row
  // "ab","c", texts_ is "abc"; adding "de" records end 2, not 5.
  const std::uint64_t row_begin = row_text_ends_.empty() ? 0 : row_text_ends_[row_text_ends_.size() - 1];
  const std::uint64_t end_in_row = texts_.size() + text.size() - row_begin;
  // Checked before anything is appended, so a throw leaves the rows as they were.
  if (end_in_row > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("a row's texts pass 4 GiB");
  texts_.append(text.data(), text.size());
  cell_ends_.push_back(static_cast<std::uint32_t>(end_in_row));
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
  // Cell ends count from their row's first text, so they stay as they are.
  const std::uint64_t text_base = texts_.size();
  const std::uint64_t cell_base = cell_ends_.size();
  texts_.append(more.texts_.data(), more.texts_.size());
  cell_ends_.append(more.cell_ends_.data(), more.cell_ends_.size());
  for (std::size_t i = 0; i < more.row_ends_.size(); ++i) {
    // Example: with 5 cells held, a row of `more` that ends at its cell 2 ends at cell 7 here.
    row_ends_.push_back(cell_base + more.row_ends_[i]);
    row_text_ends_.push_back(text_base + more.row_text_ends_[i]);
  }
  // Leaves `more` empty instead of holding rows that are now also here.
  more = TextRows();
}

void TextRows::shrink_to_fit() {
  texts_.shrink_to_fit();
  cell_ends_.shrink_to_fit();
  row_ends_.shrink_to_fit();
  row_text_ends_.shrink_to_fit();
}

std::vector<std::vector<std::string>> TextRows::to_strings() const {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(size());
  for (std::size_t r = 0; r < size(); ++r) rows.push_back((*this)[r].to_strings());
  return rows;
}

}  // namespace qv
