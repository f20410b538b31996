// A small JSON writer that keeps keys in the order they are written and writes
// numbers in their shortest form that reads back the same. Used for payloads
// whose key order is fixed (sheet chunks, export progress) and for JSON files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_value.h"

namespace qv {

// Shortest text that reads back as the same double, with ".0" added to whole
// numbers written without an exponent ("1.0", "0.5", "1e300", "-0.0").
// Infinite and NaN values have no JSON form; callers decide (JsonWriter writes null).
std::string shortest_double_text(double value);

// Appends `text` as a JSON string literal (quotes included) to `out`.
void append_json_string(std::string& out, std::string_view text);

class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);
  JsonWriter& null();
  JsonWriter& boolean(bool value);
  JsonWriter& integer(std::int64_t value);
  JsonWriter& unsigned_integer(std::uint64_t value);
  JsonWriter& number(double value);  // non-finite values are written as null
  JsonWriter& string(std::string_view text);
  JsonWriter& cell(const CellValue& value);
  // Inserts already formed JSON text as one value.
  JsonWriter& raw(std::string_view json_text);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  std::string out_;
  // One entry per open container: true once it holds an element.
  std::vector<bool> has_element_;
  bool after_key_ = false;
};

}  // namespace qv
