/*
 * Converts one JSON value into the typed value a command argument or record field needs, each
 * returning a Result that holds either the value or a reason text. Every reason is built by
 * command_texts from describe_json_value's wording of the value found plus an expectation text.
 * The three unsigned widths share one template that tells a value of the wrong kind apart from an
 * integer out of range. Path reading is text reading plus a NUL check, and the optional forms hand
 * null handling to optional_from_json.
 */
#include "app/json_conversions.h"

#include <limits>

#include "app/command_texts.h"
#include "core/json_writer.h"
#include "core/path_text.h"

namespace qv {

namespace {

using nlohmann::json;

// Unsigned integers up to `max`; negative or larger integers are out of range,
// any other value (floats included) is of the wrong kind.
template <typename Unsigned>
Result<Unsigned> unsigned_from_json(const json& value, std::string_view expected) {
  // Widened to 64 bits so one comparison serves every width: for std::uint8_t this is 255, for
  // std::uint64_t every unsigned value passes.
  constexpr std::uint64_t max = std::numeric_limits<Unsigned>::max();
  if (value.is_number_unsigned()) {
    const std::uint64_t number = value.get<std::uint64_t>();
    // Example for std::uint8_t: 300 is unsigned but above 255, so the reason is invalid_value with
    // "integer `300`", not a type error.
    if (number <= max) return Result<Unsigned>(static_cast<Unsigned>(number));
    return Result<Unsigned>::failure(command_texts::invalid_value(describe_json_value(value), expected));
  }
  // A negative integer such as -1 lands here, fails the sign test and gets an out-of-range reason,
  // not a wrong-kind one.
  if (value.is_number_integer()) {
    // Built in code rather than parsed, a non-negative value may be signed.
    const std::int64_t number = value.get<std::int64_t>();
    if (number >= 0 && static_cast<std::uint64_t>(number) <= max) {
      return Result<Unsigned>(static_cast<Unsigned>(number));
    }
    return Result<Unsigned>::failure(command_texts::invalid_value(describe_json_value(value), expected));
  }
  // Floats, even whole ones such as 1.0, and strings, booleans, null, arrays and objects all get
  // invalid_type.
  return Result<Unsigned>::failure(command_texts::invalid_type(describe_json_value(value), expected));
}

}  // namespace

// Signed and unsigned storage are both worded "integer", so the page sees the same text for 3
// however it was stored.
std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + shortest_double_text(value.get<double>()) + "`";
    case json::value_t::string: {
      std::string text = "string ";
      // The string is appended as a JSON string literal, which gives the quoted form such as
      // string "x".
      append_json_string(text, value.get_ref<const std::string&>());
      return text;
    }
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    // A discarded value only comes out of a parse callback; it falls through to "unknown value".
    case json::value_t::discarded:
      break;
  }
  return "unknown value";
}

std::string sequence_expected(const json& value) {
  return command_texts::invalid_type(describe_json_value(value), command_texts::expected_sequence);
}

Result<std::string> text_from_json(const json& value) {
  if (value.is_string()) return Result<std::string>(value.get<std::string>());
  return Result<std::string>::failure(
      command_texts::invalid_type(describe_json_value(value), command_texts::expected_text));
}

Result<std::optional<std::string>> optional_text_from_json(const json& value) {
  return optional_from_json(value, text_from_json);
}

Result<std::string> path_from_json(const json& value) {
  auto text = text_from_json(value);
  // The NUL check runs only when the text read succeeded; a non-string keeps text_from_json's
  // wrong-kind reason.
  if (text && holds_nul(text.value())) {
    return Result<std::string>::failure(
        command_texts::invalid_value(describe_json_value(value), command_texts::expected_path));
  }
  return text;
}

Result<std::optional<std::string>> optional_path_from_json(const json& value) {
  return optional_from_json(value, path_from_json);
}

Result<bool> boolean_from_json(const json& value) {
  if (value.is_boolean()) return Result<bool>(value.get<bool>());
  return Result<bool>::failure(command_texts::invalid_type(describe_json_value(value), command_texts::expected_boolean));
}

Result<std::uint8_t> byte_from_json(const json& value) {
  return unsigned_from_json<std::uint8_t>(value, command_texts::expected_u8);
}

Result<std::uint32_t> u32_from_json(const json& value) {
  return unsigned_from_json<std::uint32_t>(value, command_texts::expected_u32);
}

Result<std::uint64_t> u64_from_json(const json& value) {
  return unsigned_from_json<std::uint64_t>(value, command_texts::expected_u64);
}

Result<json> json_value_from_json(const json& value) { return Result<json>(value); }

}  // namespace qv
