// Rows of texts held compactly: every cell's text back to back in one
// buffer, with the end of each cell and of each row. A sheet sent by the page
// holds millions of short cells; one string object per cell would take
// several times the texts themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/packed_array.h"

namespace qv {

class TextRows {
 public:
  // One row: its cells as views into the rows' buffer.
  class Row {
   public:
    class Iterator {
     public:
      using value_type = std::string_view;
      using difference_type = std::ptrdiff_t;
      Iterator() = default;
      Iterator(const TextRows* rows, std::size_t cell) : rows_(rows), cell_(cell) {}
      std::string_view operator*() const { return rows_->cell(cell_); }
      Iterator& operator++() {
        ++cell_;
        return *this;
      }
      Iterator operator++(int) {
        Iterator before = *this;
        ++cell_;
        return before;
      }
      bool operator==(const Iterator& other) const { return cell_ == other.cell_; }

     private:
      const TextRows* rows_ = nullptr;
      std::size_t cell_ = 0;  // among all cells of the rows
    };

    Row(const TextRows& rows, std::size_t first_cell, std::size_t end_cell)
        : rows_(&rows), first_(first_cell), end_(end_cell) {}
    std::size_t size() const { return end_ - first_; }
    bool empty() const { return end_ == first_; }
    std::string_view operator[](std::size_t cell) const { return rows_->cell(first_ + cell); }
    Iterator begin() const { return Iterator(rows_, first_); }
    Iterator end() const { return Iterator(rows_, end_); }
    std::vector<std::string> to_strings() const;

   private:
    const TextRows* rows_;
    std::size_t first_;
    std::size_t end_;
  };

  TextRows() = default;
  TextRows(const std::vector<std::vector<std::string>>& rows);  // NOLINT: rows built in code convert as they stand
  TextRows(std::initializer_list<std::initializer_list<std::string_view>> rows);

  std::size_t size() const { return row_ends_.size(); }
  bool empty() const { return row_ends_.empty(); }
  Row operator[](std::size_t row) const {
    return Row(*this, row == 0 ? 0 : row_ends_[row - 1], row_ends_[row]);
  }
  Row front() const { return (*this)[0]; }

  // Building, row by row: the cells of the row being built, then its end.
  void add_cell(std::string_view text) {
    texts_.append(text.data(), text.size());
    cell_ends_.push_back(texts_.size());
  }
  void end_row() { row_ends_.push_back(cell_ends_.size()); }
  void add_row(const std::vector<std::string>& cells);
  // Adds the rows of `more` after these rows (taking them whole when these are none).
  void append(TextRows&& more);
  // Gives back the room that growing left over.
  void shrink_to_fit();
  // The bytes the rows hold (their texts and offsets).
  std::size_t memory_bytes() const {
    return texts_.size() + (cell_ends_.size() + row_ends_.size()) * sizeof(std::uint64_t);
  }

  friend bool operator==(const TextRows& a, const TextRows& b) {
    return a.texts_ == b.texts_ && a.cell_ends_ == b.cell_ends_ && a.row_ends_ == b.row_ends_;
  }
  std::vector<std::vector<std::string>> to_strings() const;

 private:
  std::string_view cell(std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : cell_ends_[index - 1];
    return std::string_view(texts_.data() + begin, cell_ends_[index] - begin);
  }

  PackedArray<char> texts_;
  PackedArray<std::uint64_t> cell_ends_;  // per cell: where its text ends in texts_
  PackedArray<std::uint64_t> row_ends_;   // per row: where its cells end in cell_ends_
};

}  // namespace qv
