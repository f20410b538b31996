// Conversions of one JSON value to the typed values that command arguments
// and records hold. A failure carries the reason text ("invalid type: integer
// `3`, expected a string"), which the argument reader wraps with the key and
// the command name. Numbers with a fraction or an exponent are never integers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace qv {

// How a reason names the value it found: "null", "boolean `true`", "integer
// `3`", "floating point `1.0`", "string \"x\"", "sequence" or "map".
std::string describe_json_value(const nlohmann::json& value);

Result<std::string> text_from_json(const nlohmann::json& value);
// Null stands for none.
Result<std::optional<std::string>> optional_text_from_json(const nlohmann::json& value);
// A text that names a file or folder: a NUL in it is refused.
Result<std::string> path_from_json(const nlohmann::json& value);
Result<std::optional<std::string>> optional_path_from_json(const nlohmann::json& value);
Result<bool> boolean_from_json(const nlohmann::json& value);
Result<std::uint8_t> byte_from_json(const nlohmann::json& value);
Result<std::uint32_t> u32_from_json(const nlohmann::json& value);
Result<std::uint64_t> u64_from_json(const nlohmann::json& value);
// Any JSON value, taken unchanged.
Result<nlohmann::json> json_value_from_json(const nlohmann::json& value);

// The reason for a value that is not an array where one was expected.
std::string sequence_expected(const nlohmann::json& value);

// A JSON array whose elements all convert with `convert`; the first element
// that fails gives the reason.
template <typename Convert>
auto array_from_json(const nlohmann::json& value, Convert convert)
    -> Result<std::vector<std::decay_t<decltype(convert(value).take())>>> {
  using Element = std::decay_t<decltype(convert(value).take())>;
  using Array = std::vector<Element>;
  if (!value.is_array()) return Result<Array>::failure(sequence_expected(value));
  Array elements;
  elements.reserve(value.size());
  for (const nlohmann::json& element : value) {
    auto converted = convert(element);
    if (!converted) return Result<Array>(converted.status());
    elements.push_back(converted.take());
  }
  return Result<Array>(std::move(elements));
}

// Null stands for none; any other value is read by `convert`.
template <typename Convert>
auto optional_from_json(const nlohmann::json& value, Convert convert)
    -> Result<std::optional<std::decay_t<decltype(convert(value).take())>>> {
  using Optional = std::optional<std::decay_t<decltype(convert(value).take())>>;
  if (value.is_null()) return Result<Optional>(Optional());
  auto converted = convert(value);
  if (!converted) return Result<Optional>(converted.status());
  return Result<Optional>(Optional(converted.take()));
}

// A converter for arrays of `convert`'s values, to nest arrays.
template <typename Convert>
auto array_of(Convert convert) {
  return [convert](const nlohmann::json& value) { return array_from_json(value, convert); };
}

}  // namespace qv
