// One cell as read from a source file: null, a boolean, a 64-bit integer, a
// 64-bit float or a text. Integers and floats stay distinct.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace qv {

struct CellNull {
  bool operator==(const CellNull&) const = default;
};

using CellValue = std::variant<CellNull, bool, std::int64_t, double, std::string>;

inline bool is_null(const CellValue& v) { return std::holds_alternative<CellNull>(v); }

// Sets `out` to `value` as its alternative T, in place when it holds one (a
// text then keeps its memory).
template <typename T, typename Value>
void assign_cell_value(CellValue& out, Value&& value) {
  if (T* held = std::get_if<T>(&out)) {
    *held = std::forward<Value>(value);
  } else {
    out.emplace<T>(std::forward<Value>(value));
  }
}

}  // namespace qv
