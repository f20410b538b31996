// "plugin:opener|open_url" hands an address within the opener's scope (mailto:,
// tel:, http:, https:) to the desktop's default handler; "reveal_item_in_dir"
// shows a file in the file manager, wherever it lies. No shell is involved.
#include <gio/gio.h>

#include <filesystem>

#include "shell/page_scripts.h"
#include "shell/plugin.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"

namespace qv {
namespace {

// Asks the file manager to select the file; when no file manager answers on the
// session bus, opens the folder that holds it instead.
void reveal(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  gchar* folder_uri = g_filename_to_uri(path.parent_path().c_str(), nullptr, nullptr);
  if (!uri || !folder_uri) {
    g_free(uri);
    g_free(folder_uri);
    return;
  }
  const gchar* items[] = {uri, nullptr};
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    open_url_with_desktop(folder_uri);
  } else {
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          gchar* folder = static_cast<gchar*>(data);
          GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          if (answer) {
            g_variant_unref(answer);
          } else {
            open_url_with_desktop(folder);
          }
          g_free(folder);
        },
        g_strdup(folder_uri));
    g_object_unref(bus);
  }
  g_free(uri);
  g_free(folder_uri);
}

class OpenerPlugin : public ShellPlugin {
 public:
  std::string_view name() const override { return "opener"; }
  std::string page_script() const override { return std::string(kOpenerClickScript); }

  bool invoke(PluginCall& call) override {
    if (call.command == "open_url") {
      Result<std::string> url = text_arg(call.args, "url", "plugin:opener|open_url");
      if (!url) return call.reply->reject(url.message()), true;
      if (!call.shell->context().capability.opener_scope.allows(url.value())) {
        return call.reply->reject(texts::url_forbidden(url.value())), true;
      }
      Status opened = open_url_with_desktop(url.value());
      if (!opened) return call.reply->reject(opened.message()), true;
      call.reply->resolve("null");
      return true;
    }
    if (call.command == "reveal_item_in_dir") {
      Result<std::string> path = path_arg(call.args, "path", "plugin:opener|reveal_item_in_dir");
      if (!path) return call.reply->reject(path.message()), true;
      std::error_code error;
      const std::filesystem::path absolute = std::filesystem::absolute(path.value(), error);
      if (error || !std::filesystem::exists(absolute, error)) {
        return call.reply->reject(texts::path_not_found(path.value())), true;
      }
      reveal(absolute);
      call.reply->resolve("null");
      return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<ShellPlugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace qv
