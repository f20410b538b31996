// "plugin:window|...": the window operations the page calls (title-bar buttons,
// the drag region, closing after confirmation). The target is the window named
// by `label`, or the calling window when none is named.
#include <optional>
#include <string>

#include "app/argument_reader.h"
#include "app/json_conversions.h"
#include "shell/page_scripts.h"
#include "shell/plugin.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "shell/shell_window.h"

namespace qv {
namespace {

class WindowPlugin : public ShellPlugin {
 public:
  std::string_view name() const override { return "window"; }
  std::string page_script() const override { return std::string(kDragRegionScript); }

  bool invoke(PluginCall& call) override {
    const std::string& command = call.command;
    if (command != "minimize" && command != "toggle_maximize" && command != "destroy" &&
        command != "start_dragging" && command != "internal_toggle_maximize") {
      return false;
    }
    Result<std::optional<std::string>> label =
        ArgumentReader("plugin:window|" + command, call.args).optional("label", optional_text_from_json);
    if (!label) return call.reply->reject(label.message()), true;
    ShellWindow* target = label.value() ? call.shell->find_window(*label.value()) : call.window;
    if (!target) return call.reply->reject(texts::window_not_found(*label.value())), true;
    if (command == "minimize") {
      target->minimize();
    } else if (command == "toggle_maximize") {
      target->toggle_maximize();
    } else if (command == "internal_toggle_maximize") {
      if (target->resizable()) target->toggle_maximize();
    } else if (command == "start_dragging") {
      target->start_dragging();
    } else {
      // The page that asked is inside the window: answer first, destroy afterwards
      // (not from within the web view's own message handler).
      call.reply->resolve("null");
      post_to_main_thread([shell = call.shell, id = target->id()] {
        if (ShellWindow* window = shell->find_window_by_id(id)) window->destroy();
      });
      return true;
    }
    call.reply->resolve("null");
    return true;
  }
};

}  // namespace

std::unique_ptr<ShellPlugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace qv
