// One in-memory table in the columnar model that the Parquet and Arrow IPC
// encoders store: named, nullable columns of one type each, all with the
// same number of rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

enum class ArrowType { Null, Boolean, Int64, Float64, Utf8 };

struct ArrowColumn {
  std::string name;
  ArrowType type = ArrowType::Utf8;
  // One flag per row, 1 where the row has a value. Empty: every row has one.
  // A Null column has no values whatever this holds.
  std::vector<std::uint8_t> valid;
  // The values, one per row, in the vector of the column's type; a row
  // without a value holds a placeholder there ("", 0, false).
  std::vector<std::string> texts;
  std::vector<std::int64_t> integers;
  std::vector<double> floats;
  std::vector<std::uint8_t> booleans;

  bool is_valid(std::uint64_t row) const { return type != ArrowType::Null && (valid.empty() || valid[row] != 0); }
  std::uint64_t null_count(std::uint64_t row_count) const {
    if (type == ArrowType::Null) return row_count;
    std::uint64_t nulls = 0;
    for (std::uint8_t flag : valid) nulls += flag == 0 ? 1 : 0;
    return nulls;
  }
};

struct ArrowTable {
  std::uint64_t row_count = 0;
  std::vector<ArrowColumn> columns;
};

}  // namespace qv
