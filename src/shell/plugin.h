// A shell plugin: a group of operations that pages call as
// "plugin:<name>|<command>", after the capability check has let the call pass.
// Plugins run on the main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/page_call.h"
#include "core/result.h"

namespace qv {

class Shell;
class ShellWindow;

struct PluginCall {
  std::string command;  // the part after "|"
  nlohmann::json args;  // always an object
  std::shared_ptr<ReplyChannel> reply;
  ShellWindow* window;  // the calling window; valid during invoke()
  Shell* shell;
};

class ShellPlugin {
 public:
  virtual ~ShellPlugin() = default;
  virtual std::string_view name() const = 0;
  // Script added to every page at document start (empty for none).
  virtual std::string page_script() const { return {}; }
  // Takes the call and answers it now or later; false when the plugin has no
  // such command (the call then fails with "Command {} not found").
  virtual bool invoke(PluginCall& call) = 0;
};

// The three plugins that run registers, in this order.
std::unique_ptr<ShellPlugin> make_opener_plugin();
std::unique_ptr<ShellPlugin> make_dialog_plugin();
std::unique_ptr<ShellPlugin> make_fs_plugin();
// Built into the shell: event listen/unlisten, window, path.
std::unique_ptr<ShellPlugin> make_event_plugin();
std::unique_ptr<ShellPlugin> make_window_plugin();
std::unique_ptr<ShellPlugin> make_path_plugin();

// Reading arguments of a plugin call as the program's own commands read theirs
// (app/argument_reader.h): the text under `key`, or the failure text the page
// receives for a missing key or a value of another kind.
Result<std::string> text_arg(const nlohmann::json& args, const char* key, std::string_view command);
// The same for a text that names a file or folder: one holding a NUL fails.
Result<std::string> path_arg(const nlohmann::json& args, const char* key, std::string_view command);

}  // namespace qv
