// The desktop shell: GTK windows with one WebKitGTK view each, the embedded
// pages served under the program's own origin, the bridge that carries page
// calls to the plugins and the command handler and answers and events back.
//
// Everything here runs on the main thread, except EventSink::emit and the
// reply channels, which may be used from any thread: they queue their work on
// the main loop (one queue, so answers and events reach the pages in the order
// they were sent).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/page_call.h"
#include "core/result.h"
#include "shell/app_context.h"
#include "shell/app_handle.h"
#include "shell/plugin.h"
#include "shell/staged_bytes.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace qv {

class ShellWindow;

// Takes a page call to one of the program's own commands; false when it has none.
using CommandHandler = std::function<bool(PageCall call)>;
using SetupHook = std::function<Status(AppHandle& app)>;
// Told that the page of a window (by its id) is gone: reloaded or closed.
using PageGoneHook = std::function<void(uint64_t page)>;

// Runs `task` on the main thread, after everything queued before it.
void post_to_main_thread(std::function<void()> task);

class Shell : public AppHandle {
 public:
  Shell(AppContext context, std::vector<std::unique_ptr<ShellPlugin>> plugins, CommandHandler handler,
        SetupHook setup, PageGoneHook page_gone = {});
  ~Shell() override;

  // Initialises GTK, creates the configured windows, calls the set-up hook and
  // runs the event loop until the last window is gone.
  Status run();

  // AppHandle
  std::shared_ptr<WindowHandle> get_window(std::string_view label) override;
  std::shared_ptr<EventSink> event_sink() override;

  AppContext& context() { return context_; }
  ShellWindow* find_window(std::string_view label);
  ShellWindow* find_window_by_id(uint64_t id);

  // Delivers an event to the page of every window / of one window (main thread).
  void broadcast(std::string_view name, const std::string& payload_json);
  // Queues an event for the page of one window, behind everything queued before.
  void post_event_to(ShellWindow& window, std::string name, std::string payload_json);

  // Called by the bridge for each message a page posts: the call's JSON text.
  // Every message with a numeric id is answered.
  void handle_page_message(ShellWindow& window, std::string_view message);
  // Called by the bridge for each piece of bytes a page posts ahead of a call
  // (staged_bytes.h).
  void take_bytes_piece(ShellWindow& window, double call_id, const std::string& key, std::string_view piece);

  void window_destroyed(ShellWindow& window);
  // The window's page starts loading anew: the page before it is gone.
  void page_unloaded(ShellWindow& window);

  // A reply channel for call `call_id` of the page in `window`.
  std::shared_ptr<ReplyChannel> make_reply(ShellWindow& window, double call_id, std::string command);

  // Test hook: when on, web views allow WebDriver automation.
  void set_automation_allowed(bool allowed) { automation_allowed_ = allowed; }
  bool automation_allowed() const { return automation_allowed_; }
  WebKitWebContext* web_context() const { return web_context_; }
  std::string page_scripts() const;
  // Creates a window (its page is not loaded yet).
  ShellWindow* create_window(const WindowConfig& config, bool controlled_by_automation);

 private:
  class Events;
  void enable_automation();
  void load_hidden_pages();
  int visible_pages_loading_ = 0;
  // Hands the call to its plugin or to the command handler; a fault there
  // fails the call (see call_boundary.h).
  void dispatch(ShellWindow& window, std::string command, nlohmann::json args, PreReadCells cells,
                std::shared_ptr<ReplyChannel> reply);
  void hand_over(ShellWindow& window, const std::string& command, nlohmann::json args, PreReadCells cells,
                 const std::shared_ptr<ReplyChannel>& reply);

  AppContext context_;
  std::vector<std::unique_ptr<ShellPlugin>> plugins_;
  CommandHandler handler_;
  SetupHook setup_;
  PageGoneHook page_gone_;
  std::shared_ptr<Shell*> self_;  // handed out weakly: answers and events may outlive the shell
  std::shared_ptr<Events> events_;
  WebKitWebContext* web_context_ = nullptr;
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  StagedBytes staged_bytes_;
  uint64_t next_window_id_ = 1;
  bool automation_allowed_ = false;
};

// The link opener hands addresses to the desktop's default handler (no shell
// involved); shared by the opener plugin and the navigation policy.
Status open_url_with_desktop(std::string_view url);

}  // namespace qv
