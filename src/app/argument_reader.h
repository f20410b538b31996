// Reads a command's arguments by key from the call's arguments object. A
// failure is the full text the page receives: "invalid args `{key}` for
// command `{command}`: {reason}". Keys that no argument reads are ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/command_texts.h"
#include "app/json_conversions.h"
#include "core/result.h"

namespace qv {

class ArgumentReader {
 public:
  // `arguments` should be a JSON object; anything else reads as one with no keys.
  ArgumentReader(std::string_view command, const nlohmann::json& arguments)
      : command_(command), arguments_(arguments) {}

  // The value under `key`, converted with `convert` (a json_conversions or
  // records_from_json function); a missing key is a failure.
  template <typename Convert>
  auto required(std::string_view key, Convert convert) const -> decltype(convert(std::declval<nlohmann::json>())) {
    using R = decltype(convert(std::declval<nlohmann::json>()));
    const nlohmann::json* value = find(key);
    if (value == nullptr) return R::failure(wrap(key, command_texts::missing_required_key(command_, key)));
    auto converted = convert(*value);
    if (!converted) return R::failure(wrap(key, converted.message()));
    return converted;
  }

  // An optional value: a missing key gives none, and `convert` (such as
  // optional_text_from_json) reads null as none.
  template <typename Convert>
  auto optional(std::string_view key, Convert convert) const -> decltype(convert(std::declval<nlohmann::json>())) {
    using R = decltype(convert(std::declval<nlohmann::json>()));
    const nlohmann::json* value = find(key);
    if (value == nullptr) return R(typename std::decay_t<decltype(std::declval<R>().value())>());
    auto converted = convert(*value);
    if (!converted) return R::failure(wrap(key, converted.message()));
    return converted;
  }

  // Like `required`, but a missing key or null gives `fallback`.
  template <typename Convert, typename T>
  auto or_default(std::string_view key, Convert convert, T fallback) const
      -> decltype(convert(std::declval<nlohmann::json>())) {
    using R = decltype(convert(std::declval<nlohmann::json>()));
    const nlohmann::json* value = find(key);
    if (value == nullptr || value->is_null()) return R(std::move(fallback));
    auto converted = convert(*value);
    if (!converted) return R::failure(wrap(key, converted.message()));
    return converted;
  }

 private:
  const nlohmann::json* find(std::string_view key) const;
  std::string wrap(std::string_view key, std::string_view reason) const {
    return command_texts::invalid_args(key, command_, reason);
  }

  std::string_view command_;
  const nlohmann::json& arguments_;
};

}  // namespace qv
