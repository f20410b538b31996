// The arguments of the dialog plugin's operations, read and checked before any
// dialog opens. A value of the wrong kind fails the call with the same texts
// as the program's own commands ("invalid args `title` for command
// `plugin:dialog|open`: invalid type: integer `5`, expected a string").
// Null or a missing key stands for "not given".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace qv {

// One entry of the file type menu: its label and the extensions it shows
// ("csv", or "*" for every file).
struct FileDialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// "plugin:dialog|open" and "plugin:dialog|save": { options: { title,
// defaultPath, directory, multiple, filters } }, every field optional.
struct FileDialogArguments {
  std::optional<std::string> title;
  std::optional<std::string> default_path;  // holds no NUL
  bool directory = false;
  bool multiple = false;
  std::vector<FileDialogFilter> filters;
};

enum class MessageKind { info, warning, error };

// "plugin:dialog|message": { message, title, kind }; message is required and
// kind is "info" (the default), "warning" or "error".
struct MessageArguments {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::info;
};

Result<FileDialogArguments> file_dialog_arguments(const nlohmann::json& args, std::string_view command);
Result<MessageArguments> message_arguments(const nlohmann::json& args, std::string_view command);

}  // namespace qv
