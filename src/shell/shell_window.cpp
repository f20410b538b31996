#include "shell/shell_window.h"

#include <cstdio>
#include <exception>
#include <memory>

#include <nlohmann/json.hpp>

#include "shell/capability.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"

namespace qv {
namespace {

// Used as the height of the north and south strips and as the width of the west and east strips;
// their other size is -1, so each strip stretches along its whole side.
constexpr int kEdge = 6;     // width of the resize edges in pixels
// The corners are kCorner pixels square, larger than the strips, so the diagonal grab area reaches
// past the point where two strips cross.
constexpr int kCorner = 12;  // size of the resize corners

// Adds the slash only when the page lacks one, so "index.html" and "/index.html" both become the
// origin followed by "/index.html", and an empty page gives the origin followed by "/".
std::string app_url(std::string_view page) {
  std::string url = std::string(kAppOrigin);
  if (page.empty() || page.front() != '/') url += '/';
  url += page;
  return url;
}

bool is_own_address(std::string_view uri) {
  return origin_of(uri) == kAppOrigin || uri == "about:blank" || uri.starts_with("about:srcdoc") ||
         uri.starts_with("blob:qv://localhost/");
}

// One resize handle: the edge GTK should drag, how its event box is aligned in the overlay, its
// size request and the cursor name shown on entry.
struct ResizeEdge {
  GdkWindowEdge edge;
  GtkAlign halign, valign;
  int width, height;
  const char* cursor;
};

// The four corners come last in the table, so they are added after the strips and stack above them
// where both overlap; a press in that spot starts a diagonal drag.
constexpr ResizeEdge kEdges[] = {
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kEdge, "n-resize"},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kEdge, "s-resize"},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kEdge, -1, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kEdge, -1, "e-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kCorner, kCorner, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kCorner, kCorner, "ne-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kCorner, kCorner, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kCorner, kCorner, "se-resize"},
};

// The cursor is unreffed at once because the GDK window keeps its own reference. Returning FALSE
// lets other handlers see the crossing too.
gboolean on_edge_enter(GtkWidget* box, GdkEventCrossing* event, gpointer) {
  const auto* edge = static_cast<const ResizeEdge*>(g_object_get_data(G_OBJECT(box), "qv-edge"));
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(event->window), edge->cursor);
  gdk_window_set_cursor(event->window, cursor);
  if (cursor) g_object_unref(cursor);
  return FALSE;
}

// Only a single press of the primary button starts a resize; double presses and other buttons pass
// on. Returning TRUE keeps the press away from the web view under the handle.
gboolean on_edge_press(GtkWidget* box, GdkEventButton* event, gpointer) {
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return FALSE;
  const auto* edge = static_cast<const ResizeEdge*>(g_object_get_data(G_OBJECT(box), "qv-edge"));
  gtk_window_begin_resize_drag(GTK_WINDOW(gtk_widget_get_toplevel(box)), edge->edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

// Whether a drag carries files (a file manager's uri-list); other drags, such as
// text dragged inside the page, stay with the view.
bool offers_files(GdkDragContext* context) {
  const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list) return true;
  }
  return false;
}

// The SOURCE operator replaces pixels instead of blending them, so the theme's background is wiped
// to fully clear and does not show through the clear web view. Returning FALSE lets the children
// draw on top.
gboolean clear_background(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  return FALSE;
}

}  // namespace

// Builds the window first, then the content manager with its scripts and message handler, then the
// view; the web context and the content manager are construction properties of the view, so both
// must exist before it. The page is not loaded here: load_page or show does that.
ShellWindow::ShellWindow(Shell& shell, uint64_t id, const WindowConfig& config, bool controlled_by_automation)
    : shell_(shell), id_(id), config_(config) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config_.title.c_str());
  gtk_window_set_decorated(window_, config_.decorations);
  gtk_window_set_resizable(window_, config_.resizable);
  gtk_window_set_keep_above(window_, config_.always_on_top);
  gtk_window_set_accept_focus(window_, config_.focusable);
  gtk_window_set_focus_on_map(window_, config_.focus);
  gtk_window_set_deletable(window_, config_.closable);
  gtk_window_set_default_size(window_, config_.width, config_.height);
  if (config_.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);

  // A transparent window needs an RGBA visual, which only a compositing desktop
  // provides; elsewhere the window stays opaque.
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  // Transparency needs both a compositing screen and an RGBA visual. For example, a config asking
  // for transparency on a screen that does not composite gives false, so the window and the view
  // both stay opaque; the same flag later clears the view's background.
  const bool transparent = config_.transparent && gdk_screen_is_composited(screen) && gdk_screen_get_rgba_visual(screen);
  if (transparent) {
    gtk_widget_set_visual(GTK_WIDGET(window_), gdk_screen_get_rgba_visual(screen));
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    g_signal_connect(window_, "draw", G_CALLBACK(clear_background), nullptr);
  }

  // This object keeps its own reference to the content manager and releases it in the destructor.
  content_ = webkit_user_content_manager_new();
  // The page's bridge may hand a call's bytes over in pieces ahead of it (staged_bytes.h).
  const std::string label_script =
      "window.__qvWindowLabel = " + nlohmann::json(config_.label).dump() + ";\nwindow.__qvBinaryArguments = true;\n";
  const std::string scripts = label_script + shell_.page_scripts();
  WebKitUserScript* script = webkit_user_script_new(scripts.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  // The content manager holds the script after add_script, so the local reference is dropped here.
  webkit_user_script_unref(script);
  // The detailed signal name limits this handler to messages posted under "qv", the name
  // registered on the next line; pages post them through window.webkit.messageHandlers.qv.
  g_signal_connect(content_, "script-message-received::qv", G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(content_, "qv");

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_.web_context(),
                                       "user-content-manager", content_, "is-controlled-by-automation",
                                       controlled_by_automation ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  // Page scripts may use the clipboard commands. Scripts may not open windows on their own, and
  // on_create refuses any new view as well.
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  // For a window that cannot be resized, the size request makes the configured size its smallest
  // size.
  if (!config_.resizable) gtk_widget_set_size_request(GTK_WIDGET(window_), config_.width, config_.height);

  // Every handler gets this object as data, which lets the destructor cut them all with
  // g_signal_handlers_disconnect_by_data.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  // Presses and releases on the view are recorded for start_dragging, which needs the button, root
  // position and time of the press that begins a move.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
  if (config_.drag_drop_enabled) {
    // The page receives dropped files as events; the view's own drop handling
    // (which would open the file in the view) never runs for them.
    g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data), this);
  }

  // The overlay holds the view as its main child so the resize handles can lie over the page's
  // edges. Handles are added only to a resizable window without decorations, since such a window
  // has no frame to resize by.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
  if (config_.resizable && !config_.decorations) add_resize_edges(overlay);
  gtk_container_add(GTK_CONTAINER(window_), overlay);

  // delete-event can veto a close, and destroy tells the shell the window is gone. show_all covers
  // only the overlay subtree, so the window stays hidden until show().
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  gtk_widget_show_all(overlay);
}

// Handlers are disconnected before the widget is destroyed, so a destroy started here never
// reaches on_destroy or window_destroyed. destroyed_ is set first so that evaluate and destroy()
// do nothing from then on. A pending drag-leave timer holds this object as data, so it is removed
// first.
ShellWindow::~ShellWindow() {
  if (drag_leave_source_) g_source_remove(drag_leave_source_);
  // The view may outlive this object for a moment (GTK destroys it after the
  // window's "destroy" handlers), so nothing of it may call back in here.
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (!destroyed_) {
    destroyed_ = true;
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
}

// Each handle is an event box with no visible window, placed above its child, so it catches
// presses over its strip while drawing nothing.
void ShellWindow::add_resize_edges(GtkWidget* overlay) {
  for (const ResizeEdge& edge : kEdges) {
    GtkWidget* box = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_event_box_set_above_child(GTK_EVENT_BOX(box), TRUE);
    gtk_widget_set_halign(box, edge.halign);
    gtk_widget_set_valign(box, edge.valign);
    gtk_widget_set_size_request(box, edge.width, edge.height);
    gtk_widget_add_events(box, GDK_ENTER_NOTIFY_MASK | GDK_BUTTON_PRESS_MASK);
    // The table entry is static, so its address stays valid for the life of the program. The
    // const_cast only fits the gpointer type; the handlers read the entry as const.
    g_object_set_data(G_OBJECT(box), "qv-edge", const_cast<ResizeEdge*>(&edge));
    g_signal_connect(box, "enter-notify-event", G_CALLBACK(on_edge_enter), nullptr);
    g_signal_connect(box, "button-press-event", G_CALLBACK(on_edge_press), nullptr);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), box);
    resize_edges_.push_back(box);
  }
}

// Empty before anything is loaded, when WebKit reports no URI.
std::string ShellWindow::page_url() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri ? uri : "";
}

// Runs once per window: any later call, including every show() after the first, is ignored and its
// callback dropped. on_load_changed runs the callback at the next finished load.
void ShellWindow::load_page(std::function<void()> loaded) {
  if (page_requested_) return;
  page_requested_ = true;
  page_loaded_ = std::move(loaded);
  webkit_web_view_load_uri(view_, app_url(config_.url).c_str());
}

// Every load start clears the listeners and tells the shell, a reload included. The callback is
// moved out and cleared before it is called, so it runs once even if it starts another load.
void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, ShellWindow* self) {
  // A new document (a reload) starts without listeners.
  if (event == WEBKIT_LOAD_STARTED) {
    self->listeners_.clear();
    self->shell_.page_unloaded(*self);
  }
  if (event != WEBKIT_LOAD_FINISHED || !self->page_loaded_) return;
  auto loaded = std::move(self->page_loaded_);
  self->page_loaded_ = nullptr;
  loaded();
}

// Does nothing once the window is destroyed. No result callback is given, so the script's outcome
// is not reported back here.
void ShellWindow::evaluate(const std::string& script) {
  if (destroyed_) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// The payload goes to the page as JSON text, which the page parses itself: a
// literal in the script would make every integer a double, rounding those
// past 2^53.
void ShellWindow::deliver_event(std::string_view name, const std::string& payload_json) {
  // The name and the payload both go in as JSON string literals. For example, the payload
  // {"n":9007199254740993} arrives as the text "{\"n\":9007199254740993}", which eventText parses.
  // The replace handler swaps invalid UTF-8 for U+FFFD instead of throwing. The window.__qv test
  // skips pages where the bridge is not set up.
  evaluate("window.__qv && window.__qv.eventText(" + nlohmann::json(std::string(name)).dump() + ", " +
           nlohmann::json(payload_json).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");");
}

// Ids count up per window and never restart, even when a reload clears the map, so a stale id from
// an earlier page removes nothing. The same event name may be registered many times, each with its
// own id.
int ShellWindow::add_listener(std::string event) {
  const int id = next_listener_++;
  listeners_.emplace(id, std::move(event));
  return id;
}

void ShellWindow::remove_listener(int id) { listeners_.erase(id); }

// A linear scan: true while at least one registration for the name remains.
bool ShellWindow::listens(std::string_view event) const {
  for (const auto& [id, name] : listeners_) {
    if (name == event) return true;
  }
  return false;
}

// The first show loads the page with no callback; after that only the window is mapped.
void ShellWindow::show() {
  load_page({});
  gtk_widget_show(GTK_WIDGET(window_));
}

void ShellWindow::focus() { gtk_window_present(window_); }

void ShellWindow::minimize() { gtk_window_iconify(window_); }

void ShellWindow::toggle_maximize() {
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

// Goes through delete-event like the title bar's close button, so a page listening for close
// requests can keep the window open; destroy() skips that step.
void ShellWindow::request_close() { gtk_window_close(window_); }

void ShellWindow::destroy() {
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void ShellWindow::start_dragging() {
  // The page asks after its press event went round the web process; when the
  // button is already up (a click), a move would wait for a press that never
  // comes and swallow the next click.
  if (press_button_ == 0) return;
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_button_), press_x_, press_y_, press_time_);
}

// Returning TRUE stops GTK from destroying the window and leaves the choice to the page. Without a
// listener, FALSE lets the default destroy go ahead.
gboolean ShellWindow::on_delete(GtkWidget*, GdkEvent*, ShellWindow* self) {
  if (!self->listens("qv://close-requested")) return FALSE;  // destroyed by GTK
  self->deliver_event("qv://close-requested", "null");
  return TRUE;
}

// destroyed_ is set before the shell deletes this object, so the destructor does not destroy the
// widget a second time.
void ShellWindow::on_destroy(GtkWidget*, ShellWindow* self) {
  self->destroyed_ = true;
  self->shell_.window_destroyed(*self);  // deletes self
}

// Returns FALSE so the page still receives the click.
gboolean ShellWindow::on_button_press(GtkWidget*, GdkEventButton* event, ShellWindow* self) {
  self->press_button_ = event->button;
  self->press_x_ = static_cast<gint>(event->x_root);
  self->press_y_ = static_cast<gint>(event->y_root);
  self->press_time_ = event->time;
  return FALSE;
}

// Only the recorded button clears the press; releasing any other button leaves the held press
// usable for a move.
gboolean ShellWindow::on_button_release(GtkWidget*, GdkEventButton* event, ShellWindow* self) {
  if (event->button == self->press_button_) self->press_button_ = 0;
  return FALSE;
}

namespace {

// One property of an object the page posted; the reference is the caller's.
struct Property {
  // A missing property comes back as undefined, not null, so the unref is always balanced and the
  // type checks below reject it.
  Property(JSCValue* object, const char* name) : value(jsc_value_object_get_property(object, name)) {}
  ~Property() { g_object_unref(value); }
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;
  JSCValue* value;
};

// A piece of bytes posted ahead of a call (staged_bytes.h); anything else is
// nothing the bridge posts, and is passed over.
void take_bytes_piece(Shell& shell, ShellWindow& window, JSCValue* message) {
  // Arrays are objects in JavaScriptCore, so they are ruled out explicitly.
  if (!jsc_value_is_object(message) || jsc_value_is_array(message)) return;
  Property call_id(message, "bytesFor");
  Property key(message, "key");
  Property piece(message, "piece");
  if (!jsc_value_is_number(call_id.value) || !jsc_value_is_string(key.value) || !jsc_value_is_string(piece.value)) {
    return;
  }
  const std::unique_ptr<char, decltype(&g_free)> key_text(jsc_value_to_string(key.value), g_free);
  // As bytes, with their length: a piece holds NUL characters.
  const std::unique_ptr<GBytes, decltype(&g_bytes_unref)> piece_text(jsc_value_to_string_as_bytes(piece.value),
                                                                       g_bytes_unref);
  gsize size = 0;
  const auto* data = piece_text ? static_cast<const char*>(g_bytes_get_data(piece_text.get(), &size)) : nullptr;
  // The call id stays the double that JavaScript holds, the same type make_reply takes for call
  // ids. Unreadable text or bytes become empty values rather than null pointers.
  shell.take_bytes_piece(window, jsc_value_to_double(call_id.value), key_text ? key_text.get() : "",
                         data ? std::string_view(data, size) : std::string_view());
}

}  // namespace

void ShellWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, ShellWindow* self) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  try {
    // A string is a call's JSON text, and any other value is tried as a byte piece.
    if (!jsc_value_is_string(value)) return take_bytes_piece(self->shell_, *self, value);
    // Read where JavaScriptCore put it, and freed at once: an export's message
    // holds every cell of the page's sheets.
    const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), g_free);
    self->shell_.handle_page_message(*self, text ? std::string_view(text.get()) : std::string_view());
  } catch (const std::exception& fault) {
    // Met before the call was handed on (reading the message itself): a call
    // whose id was read is answered when its reply is dropped; the program goes on.
    std::fprintf(stderr, "%s\n", texts::page_message_failed(fault.what()).c_str());
  }
}

gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       ShellWindow* self) {
  // Response decisions, which decide whether a fetched resource is shown, keep WebKit's default.
  // Only navigations and new-window requests are judged here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri_text = webkit_uri_request_get_uri(request);
  const std::string uri = uri_text ? uri_text : "";
  // Only navigation inside the view is allowed, so a new-window request is ignored even when it
  // targets an own address.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_address(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Another origin never loads in the view, and no new window opens. A link the
  // user clicked goes to the desktop's handler instead, when the opener allows it.
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_is_user_gesture(action) && !is_own_address(uri) &&
      self->shell_.context().capability.opener_scope.allows(uri)) {
    open_url_with_desktop(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Returning NULL tells WebKit no view was created, so window.open and target=_blank links create
// nothing.
GtkWidget* ShellWindow::on_create(WebKitWebView*, WebKitNavigationAction*, ShellWindow*) { return nullptr; }

// Queued with post_event_to, so drag events keep their order with other queued events. A payload
// looks like {"type":"over","paths":["/tmp/a.txt"],"position":{"x":10,"y":20}}, and its paths are
// the last ones received.
void ShellWindow::emit_drag_drop(const char* type, int x, int y) {
  nlohmann::json payload = {{"type", type}, {"paths", drag_paths_}, {"position", {{"x", x}, {"y", y}}}};
  shell_.post_event_to(*this, "qv://drag-drop", payload.dump());
}

gboolean ShellWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                     ShellWindow* self) {
  // Stopping emission keeps WebKit's own handler from seeing file drags. Motion also cancels a
  // pending leave, since it means the pointer is back. COPY is offered on every motion.
  if (!offers_files(context)) return FALSE;
  g_signal_stop_emission_by_name(widget, "drag-motion");
  if (self->drag_leave_source_) {
    g_source_remove(self->drag_leave_source_);
    self->drag_leave_source_ = 0;
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  if (!self->drag_inside_) {
    // "enter" carries the paths, so ask for the data first; it arrives in on_drag_data.
    self->drag_inside_ = true;
    self->drag_dropping_ = false;
    self->drag_paths_.clear();
    g_object_set_data(G_OBJECT(context), "qv-x", GINT_TO_POINTER(x));
    g_object_set_data(G_OBJECT(context), "qv-y", GINT_TO_POINTER(y));
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  } else {
    self->emit_drag_drop("over", x, y);
  }
  return TRUE;
}

void ShellWindow::on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, ShellWindow* self) {
  if (!offers_files(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK sends "drag-leave" just before "drag-drop" too; a leave counts only when
  // no drop follows at once.
  if (self->drag_leave_source_) g_source_remove(self->drag_leave_source_);
  // A 50 ms grace period: a drop or a new motion within it cancels the timer. Only otherwise does
  // "leave" go out, with position 0,0 and no paths.
  self->drag_leave_source_ = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* window = static_cast<ShellWindow*>(data);
        window->drag_leave_source_ = 0;
        if (window->drag_inside_ && !window->drag_dropping_) {
          window->drag_inside_ = false;
          window->drag_paths_.clear();
          window->emit_drag_drop("leave", 0, 0);
        }
        return G_SOURCE_REMOVE;
      },
      self);
}

gboolean ShellWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                   ShellWindow* self) {
  if (!offers_files(context)) return FALSE;
  g_signal_stop_emission_by_name(widget, "drag-drop");
  if (self->drag_leave_source_) {
    g_source_remove(self->drag_leave_source_);
    self->drag_leave_source_ = 0;
  }
  // Data is requested again for the drop, and drag_dropping_ makes on_drag_data send "drop"
  // instead of "enter".
  self->drag_dropping_ = true;
  g_object_set_data(G_OBJECT(context), "qv-x", GINT_TO_POINTER(x));
  g_object_set_data(G_OBJECT(context), "qv-y", GINT_TO_POINTER(y));
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void ShellWindow::on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                               guint time, ShellWindow* self) {
  if (!offers_files(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path) paths.emplace_back(path);
    g_free(path);
  }
  g_strfreev(uris);
  self->drag_paths_ = std::move(paths);
  // The position is the one stored on the drag context by the motion or drop that asked for this
  // data.
  const int x = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(context), "qv-x"));
  const int y = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(context), "qv-y"));
  // After a drop, the drag is finished as a success without deleting the source, and the state is
  // reset for the next drag.
  if (self->drag_dropping_) {
    self->emit_drag_drop("drop", x, y);
    gtk_drag_finish(context, TRUE, FALSE, time);
    self->drag_inside_ = false;
    self->drag_dropping_ = false;
    self->drag_paths_.clear();
  } else {
    self->emit_drag_drop("enter", x, y);
  }
}

// Handles are hidden while the window is maximized or fullscreen, where there is no edge to drag,
// and shown again when it returns to normal; a window without handles loops over nothing.
gboolean ShellWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, ShellWindow* self) {
  const bool full = event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
  for (GtkWidget* edge : self->resize_edges_) gtk_widget_set_visible(edge, !full);
  return FALSE;
}

}  // namespace qv
