// "plugin:dialog|open", "save" and "message": native GTK dialogs over the calling
// window. The arguments are checked before a dialog opens; each dialog runs
// without blocking the event loop and answers when the user closes it. A file
// picked in the save dialog joins the file-system scope.
#include <gtk/gtk.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>

#include "shell/call_boundary.h"
#include "shell/dialog_arguments.h"
#include "shell/plugin.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"
#include "shell/shell_window.h"

namespace qv {
namespace {

using nlohmann::json;

// "*.[xX][lL][sS][xX]": GTK 3's patterns match case-sensitively.
std::string any_case_pattern(const std::string& extension) {
  // Example: "xlsx" gives "*.[xX][lL][sS][xX]" and "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]". "*"
  // alone stays "*" and matches every file. Each byte is tested as unsigned, so no negative value
  // reaches isalpha.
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

// Each page filter becomes one GTK filter holding all its extension patterns, and the filters are
// added in the page's order.
void add_filters(GtkFileChooser* chooser, const std::vector<FileDialogFilter>& filters) {
  for (const FileDialogFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// Opens the dialog in the folder of the default path (and, saving, with its
// file name), or else in the home folder. A dialog with no folder of its own
// opens on the "Recent" view, where a folder chooser takes no typed location.
void set_start_folder(GtkFileChooser* chooser, const std::optional<std::string>& default_path, bool saving) {
  const std::filesystem::path home = g_get_home_dir();
  if (!default_path || default_path->empty()) {
    gtk_file_chooser_set_current_folder(chooser, home.c_str());
    return;
  }
  const std::filesystem::path path = *default_path;
  // The error_code overloads make a missing or unreadable path count as "not a directory" instead
  // of throwing.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  // Example: "/tmp/report.csv" with /tmp present opens in /tmp and, when saving, puts "report.csv"
  // in the name box. If /tmp is absent, the dialog opens in the home folder but still takes the
  // name.
  const bool in_folder = path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), error);
  gtk_file_chooser_set_current_folder(chooser, in_folder ? path.parent_path().c_str() : home.c_str());
  if (saving && path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
}

// What the dialog asks for, where the page names nothing.
const char* default_title(const FileDialogArguments& arguments, bool saving) {
  if (saving) return texts::save_file_title;
  if (arguments.directory) return texts::select_folder_title;
  return arguments.multiple ? texts::select_files_title : texts::select_file_title;
}

// Holds everything the response handler needs after show_file_dialog has returned. The shared
// reply keeps the channel alive until the user answers, and saving and multiple are copied because
// the parsed arguments are gone by then.
struct PendingDialog {
  std::shared_ptr<ReplyChannel> reply;
  std::string command;
  Shell* shell;
  bool saving;
  bool multiple;
};

// The picked paths as the page receives them, or a failure for a name that is
// not UTF-8 text (a JSON text cannot carry it, and a changed name would point
// at another file).
Result<json> picked_paths(GtkFileChooser* chooser) {
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  std::vector<std::string> paths;
  std::optional<std::string> not_text;
  for (GSList* item = files; item; item = item->next) {
    auto* name = static_cast<char*>(item->data);
    // Only the first name that is not UTF-8 is recorded, but the loop still runs to the end so
    // every name is freed.
    if (!not_text && !g_utf8_validate(name, -1, nullptr)) {
      gchar* shown = g_filename_display_name(name);
      not_text = shown;
      g_free(shown);
    }
    paths.emplace_back(name);
    g_free(name);
  }
  g_slist_free(files);
  if (not_text) return Result<json>::failure(texts::picked_path_not_text(*not_text));
  return Result<json>(json(paths));
}

void answer_file_dialog(GtkFileChooser* chooser, gint response, const PendingDialog& pending) {
  // Cancel, closing the dialog, or any response other than accept answers null.
  if (response != GTK_RESPONSE_ACCEPT) return pending.reply->resolve("null");
  Result<json> paths = picked_paths(chooser);
  if (!paths) return pending.reply->reject(paths.message());
  // Multiple picks resolve to a JSON array of paths. Otherwise the first path is sent as a JSON
  // string, or null when the list is empty.
  if (pending.multiple) return pending.reply->resolve(paths.value().dump());
  if (paths.value().empty()) return pending.reply->resolve("null");
  const json& picked = paths.value().front();
  // The saved path is added to the file-system scope before the page gets the reply.
  if (pending.saving) pending.shell->context().capability.fs_scope.grant_file(picked.get<std::string>());
  pending.reply->resolve(picked.dump());
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back ownership of the PendingDialog allocated in show_file_dialog, so it is freed after
  // the answer even when answering throws. fail_call_on_exception turns such a throw into a
  // rejected call.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  fail_call_on_exception(*pending->reply, pending->command,
                         [&] { answer_file_dialog(GTK_FILE_CHOOSER(dialog), response, *pending); });
  // Releases the reference from gtk_file_chooser_native_new, after the answer has been sent.
  g_object_unref(dialog);
}

void show_file_dialog(PluginCall& call, bool saving) {
  const char* command = saving ? "plugin:dialog|save" : "plugin:dialog|open";
  Result<FileDialogArguments> read = file_dialog_arguments(call.args, command);
  if (!read) return call.reply->reject(read.message());
  const FileDialogArguments& arguments = read.value();
  // Saving ignores directory and multiple, so a save dialog always picks one file.
  const bool directory = !saving && arguments.directory;
  const bool multiple = !saving && arguments.multiple;
  const GtkFileChooserAction action = saving      ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  // An empty title counts as none and falls back to default_title.
  const char* title = arguments.title && !arguments.title->empty() ? arguments.title->c_str()
                                                                   : default_title(arguments, saving);
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, call.window->gtk_window(), action,
                                                             saving ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!directory) add_filters(chooser, arguments.filters);
  set_start_folder(chooser, arguments.default_path, saving);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // Freed by on_file_response. This function returns at once, and the call is answered only when
  // the user closes the dialog.
  auto* pending = new PendingDialog{call.reply, command, call.shell, saving, multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void show_message(PluginCall& call) {
  Result<MessageArguments> read = message_arguments(call.args, "plugin:dialog|message");
  if (!read) return call.reply->reject(read.message());
  const MessageArguments& arguments = read.value();
  const GtkMessageType type = arguments.kind == MessageKind::error     ? GTK_MESSAGE_ERROR
                              : arguments.kind == MessageKind::warning ? GTK_MESSAGE_WARNING
                                                                       : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(call.window->gtk_window(), GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK,
                                             "%s", arguments.message.c_str());
  const bool titled = arguments.title && !arguments.title->empty();
  gtk_window_set_title(GTK_WINDOW(dialog), titled ? arguments.title->c_str() : texts::message_title);
  // The shared reply is copied to the heap because signal data is a raw pointer. The handler
  // resolves null for any response, frees the copy and destroys the dialog. The unary plus turns
  // the capture-less lambda into the plain function pointer that G_CALLBACK needs.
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

  // Returns false for a command this plugin does not know. True means the call was taken and is
  // answered now or when its dialog closes.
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
