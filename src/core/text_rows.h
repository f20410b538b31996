// Rows of texts held compactly: every cell's text back to back in one
// buffer, with the end of each cell and of each row. A sheet sent by the page
// holds millions of short cells; one string object per cell would take
// several times the texts themselves. A cell's end is counted from the start
// of its row's texts, in 32 bits: a row's texts come in one message of the
// page, far below 4 GiB.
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
      Iterator(const TextRows* rows, std::size_t first_cell, const char* texts, std::size_t cell)
          : rows_(rows), first_(first_cell), texts_(texts), cell_(cell) {}
      std::string_view operator*() const { return rows_->cell(first_, texts_, cell_); }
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
      std::size_t first_ = 0;
      const char* texts_ = nullptr;
      std::size_t cell_ = 0;  // among all cells of the rows
    };

    Row(const TextRows& rows, std::size_t first_cell, std::size_t end_cell, const char* texts)
        : rows_(&rows), first_(first_cell), end_(end_cell), texts_(texts) {}
    std::size_t size() const { return end_ - first_; }
    bool empty() const { return end_ == first_; }
    std::string_view operator[](std::size_t cell) const { return rows_->cell(first_, texts_, first_ + cell); }
    Iterator begin() const { return Iterator(rows_, first_, texts_, first_); }
    Iterator end() const { return Iterator(rows_, first_, texts_, end_); }
    std::vector<std::string> to_strings() const;

   private:
    const TextRows* rows_;
    std::size_t first_;
    std::size_t end_;
    const char* texts_;  // where the row's texts begin
  };

  TextRows() = default;
  TextRows(const std::vector<std::vector<std::string>>& rows);  // NOLINT: rows built in code convert as they stand
  TextRows(std::initializer_list<std::initializer_list<std::string_view>> rows);

  std::size_t size() const { return row_ends_.size(); }
  bool empty() const { return row_ends_.empty(); }
  Row operator[](std::size_t row) const {
    return Row(*this, row == 0 ? 0 : row_ends_[row - 1], row_ends_[row],
               texts_.data() + (row == 0 ? 0 : row_text_ends_[row - 1]));
  }
  Row front() const { return (*this)[0]; }

  // Building, row by row: the cells of the row being built, then its end.
  // A row's texts past 4 GiB throw std::length_error.
  void add_cell(std::string_view text);
  void end_row() {
    row_ends_.push_back(cell_ends_.size());
    row_text_ends_.push_back(texts_.size());
  }
  void add_row(const std::vector<std::string>& cells);
  // Adds the rows of `more` after these rows (taking them whole when these are none).
  void append(TextRows&& more);
  // Gives back the room that growing left over.
  void shrink_to_fit();
  // The bytes the rows hold (their texts and offsets).
  std::size_t memory_bytes() const {
    return texts_.size() + cell_ends_.size() * sizeof(std::uint32_t) +
           (row_ends_.size() + row_text_ends_.size()) * sizeof(std::uint64_t);
  }

  friend bool operator==(const TextRows& a, const TextRows& b) {
    return a.texts_ == b.texts_ && a.cell_ends_ == b.cell_ends_ && a.row_ends_ == b.row_ends_;
  }
  std::vector<std::vector<std::string>> to_strings() const;

 private:
  // Cell `index` of the row whose first cell is `first` and whose texts begin at `texts`.
  std::string_view cell(std::size_t first, const char* texts, std::size_t index) const {
    const std::uint32_t begin = index == first ? 0 : cell_ends_[index - 1];
    return std::string_view(texts + begin, cell_ends_[index] - begin);
  }

  PackedArray<char> texts_;
  PackedArray<std::uint32_t> cell_ends_;     // per cell: where its text ends, from its row's first text
  PackedArray<std::uint64_t> row_ends_;      // per row: where its cells end in cell_ends_
  PackedArray<std::uint64_t> row_text_ends_; // per row: where its texts end in texts_
};

}  // namespace qv
