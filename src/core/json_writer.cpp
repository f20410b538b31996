/*
 * Builds JSON text by appending to one string. Each value-writing method first calls before_value,
 * which uses a stack with one flag per open container to place commas, and skips the comma for a
 * value that follows a key. Every end_object or end_array must match an earlier begin, since
 * nothing checks the nesting.
 */
#include "core/json_writer.h"

#include <charconv>
#include <cmath>
#include <variant>

namespace qv {

// to_chars without a format gives the shortest round-trip text in fixed or scientific form: 3
// gives "3", which gets ".0", while 1e300 gives "1e+300" and stays as it is; "inf" and "nan" get
// no ".0".
std::string shortest_double_text(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  if (text.find_first_of("eE.") == std::string::npos && text.find("inf") == std::string::npos &&
      text.find("nan") == std::string::npos) {
    text += ".0";
  }
  return text;
}

void append_json_string(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

void JsonWriter::before_value() {
  // A value after a key follows its colon directly, because the key already placed any comma.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // At top level nothing is written between values.
  if (!has_element_.empty()) {
    if (has_element_.back()) out_.push_back(',');
    has_element_.back() = true;
  }
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_.push_back('{');
  has_element_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_.push_back('}');
  has_element_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  has_element_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_.push_back(']');
  has_element_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
  before_value();
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, end);
  return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, end);
  return *this;
}

JsonWriter& JsonWriter::number(double value) {
  // null() runs before_value itself, so this returns before calling it; calling it twice would add
  // a second comma.
  if (!std::isfinite(value)) return null();
  before_value();
  out_ += shortest_double_text(value);
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
  return *this;
}

// Each alternative keeps its kind: an int64 goes out as an integer and a double through number(),
// so a whole double reads back with ".0".
JsonWriter& JsonWriter::cell(const CellValue& value) {
  std::visit(
      [this](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, CellNull>) null();
        else if constexpr (std::is_same_v<T, bool>) boolean(v);
        else if constexpr (std::is_same_v<T, std::int64_t>) integer(v);
        else if constexpr (std::is_same_v<T, double>) number(v);
        else string(v);
      },
      value);
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json_text) {
  before_value();
  out_ += json_text;
  return *this;
}

}  // namespace qv
