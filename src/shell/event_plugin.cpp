// "plugin:event|listen" and "plugin:event|unlisten": which events the page of a
// window listens to. Events reach every page anyway; the shell needs the list to
// know whether a page decides about its window's close requests.
#include <cstdint>
#include <limits>

#include "app/argument_reader.h"
#include "app/json_conversions.h"
#include "shell/plugin.h"
#include "shell/shell_window.h"

namespace qv {
namespace {

class EventPlugin : public ShellPlugin {
 public:
  std::string_view name() const override { return "event"; }
  bool invoke(PluginCall& call) override {
    if (call.command == "listen") {
      Result<std::string> event = text_arg(call.args, "event", "plugin:event|listen");
      if (!event) return call.reply->reject(event.message()), true;
      call.reply->resolve(std::to_string(call.window->add_listener(event.take())));
      return true;
    }
    if (call.command == "unlisten") {
      Result<std::uint32_t> id = ArgumentReader("plugin:event|unlisten", call.args).required("eventId", u32_from_json);
      if (!id) return call.reply->reject(id.message()), true;
      // Listener ids are positive ints; a larger number names no listener.
      if (id.value() <= static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        call.window->remove_listener(static_cast<int>(id.value()));
      }
      call.reply->resolve("null");
      return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<ShellPlugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }

}  // namespace qv
