/*
 * Collects rows of cells into one pending column per cell position and, on finish(), turns each
 * into a typed ArrowColumn. add_row records for every row a Kind per column and pushes each value
 * onto the vector of its own kind, so the type need not be known while rows arrive. lay_out then
 * derives the type from the kinds met, moves a vector over whole when the column has a single kind
 * and no missing rows, and otherwise scatters the values row by row into placeholders. ColumnKinds
 * does the same typing from the indexes of CellValue's alternatives, for callers that keep only
 * the kinds.
 */
#include "formats/arrow_table_builder.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace qv {
namespace {

// Kind k as the bit 1 << k; kNone is never set, since callers skip it.
constexpr std::uint8_t bit(std::uint8_t kind) { return static_cast<std::uint8_t>(1u << kind); }

template <typename T>
void release(std::vector<T>& values) {
  // Swapping with an empty vector frees the capacity, which clear() would keep.
  std::vector<T>().swap(values);
}

// The column type of the kinds met (bits as `bit` gives them): booleans
// only give Boolean, integers only Int64, numbers with a float Float64,
// nothing Null, anything else Utf8.
ArrowType type_of_kinds(std::uint8_t seen, std::uint8_t boolean, std::uint8_t integer, std::uint8_t real) {
  // Examples: only the integer bit gives Int64; integer and real bits give Float64; boolean and
  // integer bits give Utf8, as does any set holding the text bit.
  if (seen == 0) return ArrowType::Null;
  if (seen == boolean) return ArrowType::Boolean;
  if (seen == integer) return ArrowType::Int64;
  if ((seen & ~(integer | real)) == 0) return ArrowType::Float64;
  return ArrowType::Utf8;
}

}  // namespace

void ColumnKinds::note(const CellValue& value) {
  // Nulls set no bit, so a column of nulls stays without kinds and types as Null.
  if (!is_null(value)) seen_ = static_cast<std::uint8_t>(seen_ | (1u << value.index()));
}

ArrowType ColumnKinds::type() const {
  constexpr auto of = [](std::size_t index) { return static_cast<std::uint8_t>(1u << index); };
  return type_of_kinds(seen_, of(1), of(2), of(3));  // the alternatives bool, std::int64_t, double
}

// The names all start with "col", so comparing the decimal texts of the positions orders them as
// the names: 8..11 join as 10, 11, 8, 9.
void append_new_column_positions(std::vector<std::size_t>& order, std::size_t first_new, std::size_t end) {
  std::vector<std::size_t> added(end - first_new);
  for (std::size_t i = 0; i < added.size(); ++i) added[i] = first_new + i;
  std::sort(added.begin(), added.end(),
            [](std::size_t a, std::size_t b) { return std::to_string(a) < std::to_string(b); });
  order.insert(order.end(), added.begin(), added.end());
}

void ArrowTableBuilder::add_row(const std::vector<CellValue>& cells) {
  if (cells.size() > columns_.size()) {
    // A row wider than all before it adds columns for its extra positions.
    const std::size_t first_new = columns_.size();
    columns_.resize(cells.size());
    for (std::size_t position = first_new; position < cells.size(); ++position) {
      // The new column's kinds start at this row; the rows before it have no value there.
      columns_[position].first_row = row_count_;
    }
    // New positions join in text order of their names: col10 before col2.
    append_new_column_positions(order_, first_new, cells.size());
  }
  for (std::size_t position = 0; position < columns_.size(); ++position) {
    PendingColumn& column = columns_[position];
    if (position >= cells.size()) {
      // Cells a shorter row lacks count as values missing.
      column.kinds.push_back(kNone);
      continue;
    }
    // A null cell leaves kind at kNone and pushes no value.
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          std::uint8_t kind = kNone;
          if constexpr (std::is_same_v<T, bool>) {
            kind = kBoolean;
            column.booleans.push_back(value ? 1 : 0);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            kind = kInteger;
            column.integers.push_back(value);
          } else if constexpr (std::is_same_v<T, double>) {
            kind = kFloat;
            column.floats.push_back(value);
          } else if constexpr (std::is_same_v<T, std::string>) {
            kind = kText;
            column.texts.push_back(value);
          }
          column.kinds.push_back(kind);
          // Gathers the kinds this column has met, as type_of_kinds takes them.
          if (kind != kNone) column.kinds_seen |= bit(kind);
        },
        cells[position]);
  }
  ++row_count_;
}

ArrowColumn ArrowTableBuilder::lay_out(std::string name, PendingColumn& pending) const {
  ArrowColumn column;
  column.name = std::move(name);
  const std::uint8_t seen = pending.kinds_seen;
  column.type = type_of_kinds(seen, bit(kBoolean), bit(kInteger), bit(kFloat));

  const std::uint64_t values = pending.booleans.size() + pending.integers.size() + pending.floats.size() +
                               pending.texts.size();
  // Rows before first_row, short rows and null cells all hold no value, so any of them makes the
  // value count smaller than the row count.
  const bool has_nulls = values < row_count_;
  if (column.type == ArrowType::Null) {
    // Nothing to lay out.
  } else if (!has_nulls && column.type == ArrowType::Boolean) {
    // Single kind and a value in every row: the pending vector is already the column and is moved
    // over whole.
    column.booleans = std::move(pending.booleans);
  } else if (!has_nulls && column.type == ArrowType::Int64) {
    column.integers = std::move(pending.integers);
  } else if (!has_nulls && seen == bit(kFloat)) {
    // Only floats: a Float64 column with integers among them needs them converted, which the
    // scatter below does.
    column.floats = std::move(pending.floats);
  } else if (!has_nulls && seen == bit(kText)) {
    // Only texts: a Utf8 column with numbers or booleans needs them turned into text, below.
    column.texts = std::move(pending.texts);
  } else {
    // Validity starts all 0 and values all placeholder; each row holding a value then sets its
    // flag and slot.
    if (has_nulls) column.valid.assign(row_count_, 0);
    switch (column.type) {
      case ArrowType::Boolean: column.booleans.assign(row_count_, 0); break;
      case ArrowType::Int64: column.integers.assign(row_count_, 0); break;
      case ArrowType::Float64: column.floats.assign(row_count_, 0.0); break;
      default: column.texts.resize(row_count_); break;
    }
    // Each kind's vector holds its values in row order, so one cursor per kind takes the next;
    // kinds Int, Float, None, Int with integers 5, 7 and float 2.5 give floats 5.0, 2.5, 0.0, 7.0
    // and flags 1, 1, 0, 1.
    std::size_t next_boolean = 0, next_integer = 0, next_float = 0, next_text = 0;
    for (std::uint64_t i = 0; i < pending.kinds.size(); ++i) {
      // kinds starts at first_row, so its index is offset to the table's row.
      const std::uint64_t row = pending.first_row + i;
      const std::uint8_t kind = pending.kinds[i];
      if (kind == kNone) continue;
      if (has_nulls) column.valid[row] = 1;
      switch (column.type) {
        case ArrowType::Boolean: column.booleans[row] = pending.booleans[next_boolean++]; break;
        case ArrowType::Int64: column.integers[row] = pending.integers[next_integer++]; break;
        case ArrowType::Float64:
          // A Float64 column can hold integers as well as floats; the integers are converted to
          // double.
          column.floats[row] = kind == kInteger ? static_cast<double>(pending.integers[next_integer++])
                                                : pending.floats[next_float++];
          break;
        default:
          if (kind == kText) {
            column.texts[row] = std::move(pending.texts[next_text++]);
          } else if (kind == kBoolean) {
            // Mixed columns keep the caller's text of each boolean, integer or float.
            value_text_(CellValue(pending.booleans[next_boolean++] != 0), column.texts[row]);
          } else if (kind == kInteger) {
            value_text_(CellValue(pending.integers[next_integer++]), column.texts[row]);
          } else {
            value_text_(CellValue(pending.floats[next_float++]), column.texts[row]);
          }
          break;
      }
    }
  }
  // Each column's pending vectors are freed as soon as it is laid out, so the pending and laid-out
  // copies of only one column exist at once.
  release(pending.kinds);
  release(pending.booleans);
  release(pending.integers);
  release(pending.floats);
  release(pending.texts);
  return column;
}

ArrowTable ArrowTableBuilder::finish() {
  ArrowTable table;
  table.row_count = row_count_;
  table.columns.reserve(order_.size());
  for (std::size_t position : order_) {
    // Columns come in order of first appearance, each named after its cell position.
    table.columns.push_back(lay_out("col" + std::to_string(position), columns_[position]));
  }
  // Clears every member, so the next add_row starts a new table.
  columns_.clear();
  order_.clear();
  row_count_ = 0;
  return table;
}

}  // namespace qv
