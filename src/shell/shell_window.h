// One window of the shell: a frameless GTK window holding one web view, with
// resize edges of its own (it has no frame), the page's drag-and-drop events,
// the close-request protocol and the window operations the page calls.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_context.h"

namespace qv {

class Shell;

class ShellWindow {
 public:
  ShellWindow(Shell& shell, uint64_t id, const WindowConfig& config, bool controlled_by_automation);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  uint64_t id() const { return id_; }
  const std::string& label() const { return config_.label; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  std::string page_url() const;

  // Loads the configured page of the asset table, once; `loaded` runs when the
  // first load has finished (or failed).
  void load_page(std::function<void()> loaded);
  // Runs script in the page (main thread); scripts run in the order given.
  void evaluate(const std::string& script);
  void deliver_event(std::string_view name, const std::string& payload_json);

  int add_listener(std::string event);
  void remove_listener(int id);
  bool listens(std::string_view event) const;

  void show();
  void focus();
  void minimize();
  void toggle_maximize();
  // Closes as the window manager's close button would: a page that listens for
  // close requests decides; otherwise the window is destroyed.
  void request_close();
  void destroy();
  // Starts moving the window with the mouse button that is held down now.
  void start_dragging();
  bool resizable() const { return config_.resizable; }
  bool visible_at_start() const { return config_.visible; }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, ShellWindow* self);
  static void on_destroy(GtkWidget*, ShellWindow* self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, ShellWindow* self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, ShellWindow* self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, ShellWindow* self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   ShellWindow* self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, ShellWindow* self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, ShellWindow* self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, ShellWindow* self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, ShellWindow* self);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint info,
                           guint time, ShellWindow* self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, ShellWindow* self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, ShellWindow* self);

  void add_resize_edges(GtkWidget* overlay);
  void emit_drag_drop(const char* type, int x, int y);

  Shell& shell_;
  uint64_t id_;
  WindowConfig config_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::vector<GtkWidget*> resize_edges_;
  std::map<int, std::string> listeners_;
  int next_listener_ = 1;
  bool destroyed_ = false;
  bool page_requested_ = false;
  std::function<void()> page_loaded_;

  // The mouse button held down on the page now (0 for none), for moving the window.
  guint press_button_ = 0;
  gint press_x_ = 0, press_y_ = 0;
  guint32 press_time_ = 0;

  // Drag and drop in progress.
  bool drag_inside_ = false;
  bool drag_dropping_ = false;
  guint drag_leave_source_ = 0;
  std::vector<std::string> drag_paths_;
};

}  // namespace qv
