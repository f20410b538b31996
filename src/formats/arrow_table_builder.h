// Builds one ArrowTable from rows of cell values, one column per cell
// position, named "col" and the position ("col0", "col1", ...).
//
// Column order: order of first appearance. A row that reaches new positions
// appends their columns in text order of the names, so a first row of twelve
// cells gives col0, col1, col10, col11, col2, ..., col9, and a first row of
// three followed by a row of twelve gives col0, col1, col2, col10, col11,
// col3, ..., col9.
//
// Column type, from the values the column holds (nulls and the missing cells
// of shorter rows hold none): booleans only give Boolean, integers only Int64,
// numbers with at least one float Float64 (integers converted), texts only
// Utf8, nothing at all Null. Any other mix is a Utf8 column in which the
// numbers and booleans are stored as the texts the caller's `ValueText`
// makes of them, so that no value is refused.
//
// Values are kept per column in their own kind while rows arrive; finish()
// lays each column out in its type, one column at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/cell_value.h"
#include "formats/arrow_table.h"

namespace qv {

// The kinds of value one column has met, and the column type they give.
class ColumnKinds {
 public:
  void note(const CellValue& value);
  void merge(const ColumnKinds& other) { seen_ = static_cast<std::uint8_t>(seen_ | other.seen_); }
  ArrowType type() const;
  bool has_integers() const { return (seen_ & (1u << 2)) != 0; }  // the alternative std::int64_t

  // The kinds as one byte, and back (for storing them beside the values).
  std::uint8_t bits() const { return seen_; }
  static ColumnKinds from_bits(std::uint8_t bits) {
    ColumnKinds kinds;
    kinds.seen_ = bits;
    return kinds;
  }

 private:
  std::uint8_t seen_ = 0;  // bit (1 << index of the value's alternative) for each kind met
};

// Appends the positions [first_new, end) to `order` in text order of their
// column names ("col10" before "col2").
void append_new_column_positions(std::vector<std::size_t>& order, std::size_t first_new, std::size_t end);

class ArrowTableBuilder {
 public:
  // Writes the text of a boolean, integer or float value into `out`.
  using ValueText = void (*)(const CellValue& value, std::string& out);

  explicit ArrowTableBuilder(ValueText value_text) : value_text_(value_text) {}

  void add_row(const std::vector<CellValue>& cells);
  std::uint64_t row_count() const { return row_count_; }

  // The table of every row added, in order. The builder is empty afterwards.
  ArrowTable finish();

 private:
  enum Kind : std::uint8_t { kNone, kBoolean, kInteger, kFloat, kText };

  struct PendingColumn {
    std::uint64_t first_row = 0;     // rows above it hold no value
    std::vector<std::uint8_t> kinds;  // one Kind per row from first_row on
    std::uint8_t kinds_seen = 0;      // bit (1 << Kind) for each kind met
    std::vector<std::uint8_t> booleans;
    std::vector<std::int64_t> integers;
    std::vector<double> floats;
    std::vector<std::string> texts;
  };

  ArrowColumn lay_out(std::string name, PendingColumn& pending) const;

  ValueText value_text_;
  std::uint64_t row_count_ = 0;
  std::vector<PendingColumn> columns_;  // by cell position
  std::vector<std::size_t> order_;      // positions in order of appearance
};

}  // namespace qv
