#include "app/argument_reader.h"

namespace qv {

const nlohmann::json* ArgumentReader::find(std::string_view key) const {
  if (!arguments_.is_object()) return nullptr;
  auto found = arguments_.find(std::string(key));
  return found == arguments_.end() ? nullptr : &*found;
}

Result<std::optional<std::string>> ArgumentReader::optional_text(std::string_view key) const {
  using Optional = std::optional<std::string>;
  const nlohmann::json* value = find(key);
  if (value == nullptr) return Result<Optional>(Optional());
  auto converted = optional_text_from_json(*value);
  if (!converted) return Result<Optional>::failure(wrap(key, converted.message()));
  return converted;
}

}  // namespace qv
