#include "shell/plugin.h"

#include "core/path_text.h"
#include "shell/shell_texts.h"

namespace qv {

Result<std::string> text_arg(const nlohmann::json& args, const char* key, std::string_view command) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) {
    return Result<std::string>::failure(
        texts::invalid_plugin_args(command, std::string("missing text field ") + key));
  }
  return it->get<std::string>();
}

Result<std::string> path_arg(const nlohmann::json& args, const char* key, std::string_view command) {
  Result<std::string> text = text_arg(args, key, command);
  if (text && holds_nul(text.value())) {
    return Result<std::string>::failure(texts::invalid_plugin_args(command, texts::path_holds_nul(key)));
  }
  return text;
}

}  // namespace qv
