// "plugin:dialog|open", "save" and "message": native GTK dialogs over the calling
// window. Each dialog runs without blocking the event loop and answers when the
// user closes it. A file picked in the save dialog joins the file-system scope.
#include <gtk/gtk.h>

#include <cctype>
#include <filesystem>

#include "core/path_text.h"
#include "shell/plugin.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "shell/shell_window.h"

namespace qv {
namespace {

using nlohmann::json;

// "*.[xX][lL][sS][xX]": GTK 3's patterns match case-sensitively.
std::string any_case_pattern(const std::string& extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const json& options) {
  const auto filters = options.find("filters");
  if (filters == options.end() || !filters->is_array()) return;
  for (const auto& filter : *filters) {
    if (!filter.is_object()) continue;
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.value("name", std::string()).c_str());
    if (filter.contains("extensions") && filter["extensions"].is_array()) {
      for (const auto& extension : filter["extensions"]) {
        if (extension.is_string()) gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension.get<std::string>()).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

void set_default_path(GtkFileChooser* chooser, const json& options, bool saving) {
  const auto value = options.find("defaultPath");
  if (value == options.end() || !value->is_string() || value->get<std::string>().empty()) return;
  const std::filesystem::path path = value->get<std::string>();
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), error)) {
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  }
  if (saving && path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
}

struct PendingDialog {
  std::shared_ptr<ReplyChannel> reply;
  Shell* shell;
  bool saving;
  bool multiple;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    std::vector<std::string> paths;
    for (GSList* item = files; item; item = item->next) {
      paths.emplace_back(static_cast<char*>(item->data));
      g_free(item->data);
    }
    g_slist_free(files);
    if (pending->multiple) {
      answer = paths;
    } else if (!paths.empty()) {
      answer = paths.front();
      if (pending->saving) pending->shell->context().capability.fs_scope.grant_file(paths.front());
    }
  }
  pending->reply->resolve(answer.dump());
  delete pending;
  g_object_unref(dialog);
}

void show_file_dialog(PluginCall& call, bool saving) {
  const json options = call.args.contains("options") && call.args["options"].is_object() ? call.args["options"]
                                                                                           : json::object();
  const auto default_path = options.find("defaultPath");
  if (default_path != options.end() && default_path->is_string() &&
      holds_nul(default_path->get_ref<const std::string&>())) {
    call.reply->reject(texts::invalid_plugin_args(saving ? "plugin:dialog|save" : "plugin:dialog|open",
                                                  texts::path_holds_nul("defaultPath")));
    return;
  }
  const bool directory = !saving && options.value("directory", false);
  const bool multiple = !saving && options.value("multiple", false);
  const std::string title = options.value("title", std::string());
  const GtkFileChooserAction action = saving      ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), call.window->gtk_window(), action, saving ? "_Save" : "_Open",
      "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!directory) add_filters(chooser, options);
  set_default_path(chooser, options, saving);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* pending = new PendingDialog{call.reply, call.shell, saving, multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void show_message(PluginCall& call) {
  const std::string text = call.args.value("message", std::string());
  const std::string title = call.args.contains("title") && call.args["title"].is_string()
                                ? call.args["title"].get<std::string>()
                                : std::string();
  const std::string kind = call.args.contains("kind") && call.args["kind"].is_string()
                               ? call.args["kind"].get<std::string>()
                               : std::string("info");
  const GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                              : kind == "warning" ? GTK_MESSAGE_WARNING
                                                  : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(call.window->gtk_window(), GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK,
                                             "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Quorvix Vantorel" : title.c_str());
  auto* reply = new std::shared_ptr<ReplyChannel>(call.reply);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint, gpointer data) {
                     auto* channel = static_cast<std::shared_ptr<ReplyChannel>*>(data);
                     (*channel)->resolve("null");
                     delete channel;
                     gtk_widget_destroy(GTK_WIDGET(self));
                   }),
                   reply);
  gtk_widget_show(dialog);
}

class DialogPlugin : public ShellPlugin {
 public:
  std::string_view name() const override { return "dialog"; }

  bool invoke(PluginCall& call) override {
    if (call.command == "open") {
      show_file_dialog(call, false);
    } else if (call.command == "save") {
      show_file_dialog(call, true);
    } else if (call.command == "message") {
      show_message(call);
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<ShellPlugin> make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace qv
