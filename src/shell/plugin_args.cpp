/*
 * Thin wrappers that read one required argument through ArgumentReader, with text_from_json or
 * path_from_json deciding what is accepted.
 */
#include "app/argument_reader.h"
#include "app/json_conversions.h"
#include "shell/plugin.h"

namespace qv {

Result<std::string> text_arg(const nlohmann::json& args, const char* key, std::string_view command) {
  return ArgumentReader(command, args).required(key, text_from_json);
}

Result<std::string> path_arg(const nlohmann::json& args, const char* key, std::string_view command) {
  return ArgumentReader(command, args).required(key, path_from_json);
}

}  // namespace qv
