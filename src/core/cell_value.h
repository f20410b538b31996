// One cell as read from a source file: null, a boolean, a 64-bit integer, a
// 64-bit float or a text. Integers and floats stay distinct.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace qv {

struct CellNull {
  bool operator==(const CellNull&) const = default;
};

using CellValue = std::variant<CellNull, bool, std::int64_t, double, std::string>;

inline bool is_null(const CellValue& v) { return std::holds_alternative<CellNull>(v); }

}  // namespace qv
