// "plugin:path|resolve_directory" (the user's special folders by name) and
// "plugin:path|join".
#include <filesystem>
#include <string>
#include <vector>

#include "app/argument_reader.h"
#include "app/json_conversions.h"
#include "shell/path_scope.h"
#include "shell/plugin.h"
#include "shell/shell_texts.h"

namespace qv {
namespace {

// Answers its two commands directly, without any file-system scope check, and returns false for
// anything else.
class PathPlugin : public ShellPlugin {
 public:
  std::string_view name() const override { return "path"; }

  bool invoke(PluginCall& call) override {
    if (call.command == "resolve_directory") {
      Result<std::string> directory = text_arg(call.args, "directory", "plugin:path|resolve_directory");
      if (!directory) return call.reply->reject(directory.message()), true;
      // The names are case-sensitive: "desktop" or "Documents" gives an empty variable and the
      // unknown-directory failure.
      const std::string variable = variable_for(directory.value());
      if (variable.empty()) return call.reply->reject(texts::unknown_directory(directory.value())), true;
      // Empty when GLib knows no such folder or reports an empty one.
      std::optional<std::filesystem::path> folder = platform_special_folder(variable);
      if (!folder) return call.reply->reject(texts::directory_unavailable(directory.value())), true;
      // Dumped as JSON so the path reaches the page as a quoted, escaped string.
      call.reply->resolve(nlohmann::json(folder->string()).dump());
      return true;
    }
    if (call.command == "join") {
      Result<std::vector<std::string>> paths =
          ArgumentReader("plugin:path|join", call.args).required("paths", array_of(path_from_json));
      if (!paths) return call.reply->reject(paths.message()), true;
      // Joined with operator/=, without normalising or touching the disk: an absolute part
      // replaces everything before it, so ["a", "/c"] gives "/c". An empty part adds a separator,
      // so ["a", ""] gives "a/", and an empty list gives "".
      std::filesystem::path joined;
      for (const std::string& part : paths.value()) joined /= part;
      call.reply->resolve(nlohmann::json(joined.string()).dump());
      return true;
    }
    return false;
  }

 private:
  static std::string variable_for(const std::string& name) {
    if (name == "Desktop") return "$DESKTOP";
    if (name == "Document") return "$DOCUMENT";
    if (name == "Download") return "$DOWNLOAD";
    if (name == "Home") return "$HOME";
    return {};
  }
};

}  // namespace

std::unique_ptr<ShellPlugin> make_path_plugin() { return std::make_unique<PathPlugin>(); }

}  // namespace qv
