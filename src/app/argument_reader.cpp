/*
 * Looks up a key in the arguments; a non-object or absent key gives null.
 */
#include "app/argument_reader.h"

namespace qv {

const nlohmann::json* ArgumentReader::find(std::string_view key) const {
  if (!arguments_.is_object()) return nullptr;
  auto found = arguments_.find(std::string(key));
  return found == arguments_.end() ? nullptr : &*found;
}

}  // namespace qv
