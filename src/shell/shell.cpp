/*
 * Runs the GTK main loop that hosts the page windows. It serves embedded assets under the app
 * scheme, creates windows and staggers their page loads, and routes each message a page posts
 * through parsing, staged bytes and the capability check, then to a plugin or the program's
 * command handler. Answers and events from any thread reach pages as tasks posted to the main
 * loop. Those tasks hold the shell only through a weak pointer to self_, and they find windows by
 * id when they run, so tasks for a destroyed shell or a closed window do nothing.
 */
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/page_message.h"
#include "shell/call_boundary.h"
#include "shell/capability.h"
#include "shell/shell_texts.h"
#include "shell/shell_window.h"

namespace qv {
namespace {

using nlohmann::json;

// Idle sources of one priority run in the order they were added, so every task
// posted here (answers and events alike) reaches the pages in posting order.
gboolean run_posted_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  // The source runs once; GLib then calls delete_posted_task, which frees the heap-held function.
  return G_SOURCE_REMOVE;
}

void delete_posted_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

std::string number_text(double id) {
  // Only whole numbers below 9e15 in magnitude are written as integers, a range where a double
  // holds every integer exactly: 42.0 gives "42", while 1.5 or NaN give "null".
  if (std::isfinite(id) && id == std::floor(id) && std::fabs(id) < 9.0e15) {
    return std::to_string(static_cast<long long>(id));
  }
  return "null";
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is served as "/".
  Result<ServedAsset> asset = shell->context().assets.serve(path ? path : "/");
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.message().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  ServedAsset served = asset.take();
  // The bytes move into a heap string that the GBytes deletes with its last reference, so the data
  // outlives this function while WebKit reads the stream.
  auto* bytes_owner = new std::string(std::move(served.bytes));
  GBytes* bytes = g_bytes_new_with_free_func(bytes_owner->data(), bytes_owner->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, bytes_owner);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, served.mime_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Answers one call of one page. Safe to use from any thread; answers after the
// first are ignored, and a channel dropped unanswered fails the call.
class PageReply : public ReplyChannel {
 public:
  // The shell is held through the weak pointer to self_, so an answer arriving after the shell is
  // gone is dropped.
  PageReply(std::weak_ptr<Shell*> shell, uint64_t window_id, double call_id, std::string command)
      : shell_(std::move(shell)), window_id_(window_id), call_id_(call_id), command_(std::move(command)) {}
  ~PageReply() override {
    // The exchange makes the first of resolve, reject or destruction win, even when they race
    // across threads.
    if (!answered_.exchange(true)) send(false, json(texts::command_unanswered(command_)).dump());
  }
  void resolve(std::string value_json) override {
    // An empty value becomes "null" so the generated script stays valid JavaScript.
    if (!answered_.exchange(true)) send(true, value_json.empty() ? "null" : std::move(value_json));
  }
  void reject(std::string message) override {
    // The replace handler substitutes invalid UTF-8 in the message instead of letting dump throw.
    if (!answered_.exchange(true)) send(false, json(message).dump(-1, ' ', false, json::error_handler_t::replace));
  }

 private:
  void send(bool ok, std::string value_json) {
    // For call id 7 resolved with {"a":1}, the script is window.__qv && window.__qv.reply(7, true,
    // {"a":1}); the guard keeps a page without the bridge from throwing.
    std::string script = "window.__qv && window.__qv.reply(" + number_text(call_id_) + ", " +
                         (ok ? "true" : "false") + ", " + value_json + ");";
    post_to_main_thread([shell = shell_, id = window_id_, script = std::move(script)] {
      auto alive = shell.lock();
      if (!alive) return;
      if (ShellWindow* window = (*alive)->find_window_by_id(id)) window->evaluate(script);
    });
  }
  std::weak_ptr<Shell*> shell_;
  uint64_t window_id_;
  double call_id_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

class ShellWindowHandle : public WindowHandle {
 public:
  ShellWindowHandle(Shell& shell, uint64_t id, std::string label)
      : shell_(shell), id_(id), label_(std::move(label)) {}
  Status close() override { return with_window([](ShellWindow& w) { w.request_close(); }); }
  Status show() override { return with_window([](ShellWindow& w) { w.show(); }); }
  Status set_focus() override { return with_window([](ShellWindow& w) { w.focus(); }); }

 private:
  template <typename F>
  Status with_window(F operation) {
    // The window is looked up by id on every call, so a handle that outlives its window fails with
    // window_not_found instead of acting on it.
    ShellWindow* window = shell_.find_window_by_id(id_);
    if (!window) return Status::failure(texts::window_not_found(label_));
    operation(*window);
    return Status::ok();
  }
  Shell& shell_;
  uint64_t id_;
  std::string label_;
};

}  // namespace

void post_to_main_thread(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_task, new std::function<void()>(std::move(task)),
                  delete_posted_task);
}

// The application handle workers keep: pushes events to every page from any
// thread. It holds the shell only weakly, so a late event after the windows are
// gone is dropped.
class Shell::Events : public EventSink {
 public:
  explicit Events(std::weak_ptr<Shell*> shell) : shell_(std::move(shell)) {}
  void emit(std::string_view event_name, std::string payload_json) override {
    post_to_main_thread([shell = shell_, name = std::string(event_name), payload = std::move(payload_json)] {
      if (auto alive = shell.lock()) (*alive)->broadcast(name, payload.empty() ? "null" : payload);
    });
  }

 private:
  std::weak_ptr<Shell*> shell_;
};

Shell::Shell(AppContext context, std::vector<std::unique_ptr<ShellPlugin>> plugins, CommandHandler handler,
             SetupHook setup, PageGoneHook page_gone)
    : context_(std::move(context)), plugins_(std::move(plugins)), handler_(std::move(handler)),
      setup_(std::move(setup)), page_gone_(std::move(page_gone)) {
  // Built-ins come after the given plugins. hand_over uses the first plugin with a matching name,
  // so a given plugin of the same name shadows a built-in.
  plugins_.push_back(make_event_plugin());
  plugins_.push_back(make_window_plugin());
  plugins_.push_back(make_path_plugin());
  // Every weak pointer handed to replies, events and posted tasks is made from this one owner.
  self_ = std::make_shared<Shell*>(this);
  events_ = std::make_shared<Events>(self_);
}

Shell::~Shell() {
  // Reset first, so tasks still queued see the shell as gone before the windows are destroyed.
  self_.reset();
  windows_.clear();
  if (web_context_) g_object_unref(web_context_);
}

std::string Shell::page_scripts() const {
  std::string scripts;
  // Concatenated in plugin order, with nothing between the scripts.
  for (const auto& plugin : plugins_) scripts += plugin->page_script();
  return scripts;
}

ShellWindow* Shell::create_window(const WindowConfig& config, bool controlled_by_automation) {
  // Ids come from a counter that only increases, so a closed window's id is not given to a later
  // window.
  windows_.push_back(std::make_unique<ShellWindow>(*this, next_window_id_++, config, controlled_by_automation));
  return windows_.back().get();
}

Status Shell::run() {
  if (!gtk_init_check(nullptr, nullptr)) return Status::failure(texts::no_display());

  const auto& icon = context_.default_window_icon;
  const int size = context_.default_window_icon_size;
  // The icon is RGBA, 4 bytes per pixel: size 32 needs 4096 bytes. Data of any other length leaves
  // the default icon unset.
  if (icon.size() == static_cast<size_t>(size * size * 4)) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4,
                                                 nullptr, nullptr);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
  }

  // The program keeps nothing between runs: no cookies, storage or cache on disk.
  web_context_ = webkit_web_context_new_ephemeral();
  // serve_asset receives this shell as its data.
  webkit_web_context_register_uri_scheme(web_context_, std::string(kAppScheme).c_str(), serve_asset, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
  if (automation_allowed_) enable_automation();

  std::vector<ShellWindow*> created;
  constexpr guint kHiddenPagesDelayMs = 1500;
  for (const WindowConfig& config : context_.windows) {
    if (config.create) created.push_back(create_window(config, automation_allowed_));
  }
  // Pages of visible windows load first; the hidden windows' pages follow once
  // those have loaded (or after a short while at the latest), so the splash gets
  // the machine to itself and shows its picture at once.
  for (ShellWindow* window : created) {
    if (!window->visible_at_start()) continue;
    // Each visible window's load callback counts down; the last one to finish loads the hidden
    // pages.
    ++visible_pages_loading_;
    window->load_page([this] {
      if (--visible_pages_loading_ == 0) load_hidden_pages();
    });
    window->show();
  }
  if (visible_pages_loading_ == 0) {
    load_hidden_pages();
  } else {
    // A fallback after 1500 ms, for visible pages that are slow to load.
    g_timeout_add(kHiddenPagesDelayMs, [](gpointer self) -> gboolean {
      static_cast<Shell*>(self)->load_hidden_pages();
      return G_SOURCE_REMOVE;
    }, this);
  }
  if (setup_) {
    // Setup runs once the windows exist and before the main loop; a failure ends run without
    // entering the loop.
    Status status = setup_(*this);
    if (!status) return Status::failure(status.message());
  }
  // With no windows there is no loop to quit later, so run returns at once.
  if (!windows_.empty()) gtk_main();
  return Status::ok();
}

void Shell::load_hidden_pages() {
  // Called with an empty callback on every window, visible ones included.
  for (const auto& window : windows_) window->load_page({});
}

std::shared_ptr<WindowHandle> Shell::get_window(std::string_view label) {
  ShellWindow* window = find_window(label);
  if (!window) return nullptr;
  // The handle keeps the window's id and label, not the pointer.
  return std::make_shared<ShellWindowHandle>(*this, window->id(), window->label());
}

std::shared_ptr<EventSink> Shell::event_sink() { return events_; }

ShellWindow* Shell::find_window(std::string_view label) {
  for (const auto& window : windows_) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

ShellWindow* Shell::find_window_by_id(uint64_t id) {
  for (const auto& window : windows_) {
    if (window->id() == id) return window.get();
  }
  return nullptr;
}

void Shell::broadcast(std::string_view name, const std::string& payload_json) {
  for (const auto& window : windows_) window->deliver_event(name, payload_json);
}

void Shell::post_event_to(ShellWindow& window, std::string name, std::string payload_json) {
  // Delivery is deferred through the main loop, so the event reaches the page after any answers
  // posted before it.
  post_to_main_thread([shell = std::weak_ptr<Shell*>(self_), id = window.id(), name = std::move(name),
                       payload = std::move(payload_json)] {
    auto alive = shell.lock();
    if (!alive) return;
    if (ShellWindow* target = (*alive)->find_window_by_id(id)) target->deliver_event(name, payload);
  });
}

void Shell::page_unloaded(ShellWindow& window) {
  // Bytes staged by the window's calls are dropped with its page.
  staged_bytes_.drop(window.id());
  if (page_gone_) page_gone_(window.id());
}

void Shell::window_destroyed(ShellWindow& window) {
  // A window not listed here was already handled and is ignored.
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == &window; });
  if (it == windows_.end()) return;
  page_unloaded(window);
  std::unique_ptr<ShellWindow> gone = std::move(*it);
  // The window leaves windows_ before its destructor runs, so lookups made meanwhile no longer
  // find it; closing the last window quits the main loop.
  windows_.erase(it);
  gone.reset();
  if (windows_.empty()) gtk_main_quit();
}

std::shared_ptr<ReplyChannel> Shell::make_reply(ShellWindow& window, double call_id, std::string command) {
  return std::make_shared<PageReply>(self_, window.id(), call_id, std::move(command));
}

void Shell::take_bytes_piece(ShellWindow& window, double call_id, const std::string& key, std::string_view piece) {
  staged_bytes_.add_piece(window.id(), call_id, key, piece);
}

void Shell::handle_page_message(ShellWindow& window, std::string_view message) {
  PageMessage parsed = parse_page_message(message);
  json& call = parsed.value;
  // A message that cannot be parsed is answered only when its id could still be read; without an
  // id there is nothing to answer.
  if (call.is_discarded() && parsed.unread_id.is_number()) {
    make_reply(window, parsed.unread_id.get<double>(), "")->reject(std::string(kUnreadableCall));
    return;
  }
  if (call.is_discarded() || !call.is_object() || !call.contains("id") || !call["id"].is_number()) {
    return;  // not a call of the bridge: there is no id to answer
  }
  const double id = call["id"].get<double>();
  // Staged bytes are taken before the command is checked, so every call with an id goes through
  // take, whatever its outcome.
  const std::optional<HandedBytes> bytes = staged_bytes_.take(window.id(), id);
  const auto named = call.find("cmd");
  if (named == call.end() || !named->is_string()) {
    make_reply(window, id, "")->reject(std::string(kCallWithoutCommand));
    return;
  }
  std::string command = named->get<std::string>();
  auto reply = make_reply(window, id, command);
  if (parsed.too_deep) {
    reply->reject(nested_too_deeply_text());
    return;
  }
  // Moved, never copied: the arguments may be large.
  const auto given = call.find("args");
  // Missing or null args become an empty object; any other non-object kind is rejected below.
  json args = given == call.end() ? json::object() : std::move(*given);
  if (args.is_null()) args = json::object();
  // An empty result from take counts as a malformed call.
  if (!args.is_object() || !bytes) {
    reply->reject(texts::malformed_call());
    return;
  }
  // Each staged byte stream is placed into args under its key before the capability check sees the
  // call.
  for (const auto& [key, handed] : *bytes) put_byte_stream(args, key, handed, parsed.cells);
  Status allowed = context_.capability.check_call(command, window.label(), window.page_url());
  if (!allowed) {
    reply->reject(allowed.message());
    return;
  }
  dispatch(window, std::move(command), std::move(args), std::move(parsed.cells), std::move(reply));
}

void Shell::dispatch(ShellWindow& window, std::string command, json args, PreReadCells cells,
                     std::shared_ptr<ReplyChannel> reply) {
  fail_call_on_exception(*reply, command,
                         [&] { hand_over(window, command, std::move(args), std::move(cells), reply); });
}

void Shell::hand_over(ShellWindow& window, const std::string& command, json args, PreReadCells cells,
                      const std::shared_ptr<ReplyChannel>& reply) {
  if (is_plugin_command(command)) {
    const size_t bar = command.find('|');
    if (bar != std::string::npos) {
      // Skips the 7-character prefix: for "plugin:fs|stat" the bar is at index 9, so the plugin is
      // "fs" and the command "stat".
      const std::string_view plugin_name = std::string_view(command).substr(7, bar - 7);
      for (const auto& plugin : plugins_) {
        if (plugin->name() != plugin_name) continue;
        PluginCall plugin_call{command.substr(bar + 1), std::move(args), reply, &window, this};
        if (plugin->invoke(plugin_call)) return;
        // Only the first plugin with the name is asked; if it does not know the command, the call
        // fails as not found.
        break;
      }
    }
    reply->reject(texts::command_not_found(command));
    return;
  }
  PageCall page_call{command, std::move(args), reply, events_, window.id(), std::move(cells)};
  // Without a handler, or when the handler declines the call, the call fails as not found.
  if (!handler_ || !handler_(std::move(page_call))) reply->reject(texts::command_not_found(command));
}

void Shell::enable_automation() {
  // Lets WebKitWebDriver drive the main window's view (test builds only).
  webkit_web_context_set_automation_allowed(web_context_, TRUE);
  g_signal_connect(web_context_, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, Shell* self) {
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, "quorvix-vantorel");
                     webkit_application_info_set_version(info, 1, 0, 0);
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, Shell* shell) -> WebKitWebView* {
                                        // An automation session's new view is the view of the
                                        // window labelled "main", or null when there is none.
                                        ShellWindow* main = shell->find_window("main");
                                        return main ? main->view() : nullptr;
                                      }),
                                      self);
                   }),
                   this);
}

Status open_url_with_desktop(std::string_view url) {
  GError* error = nullptr;
  const std::string address(url);
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    // GLib's message is used when it gives one; otherwise the failure names the address.
    Status failure = Status::failure(error ? error->message : "cannot open " + address);
    if (error) g_error_free(error);
    return failure;
  }
  return Status::ok();
}

}  // namespace qv
