/*
 * setup_app arms a one-shot GLib timer that carries the address of app, so app must outlive the
 * splash delay. When the timer fires, the sequence runs on the main loop.
 */
#include "app/startup_window_sequence.h"

#include <glib.h>

namespace qv {

Status setup_app(AppHandle& app) {
  g_timeout_add(
      kSplashMilliseconds,
      [](gpointer data) -> gboolean {
        startup_window_sequence(*static_cast<AppHandle*>(data));
        return G_SOURCE_REMOVE;
      },
      &app);
  return Status::ok();
}

void startup_window_sequence(AppHandle& app) {
  if (auto splash = app.get_window("splash")) (void)splash->close();
  if (auto main = app.get_window("main")) {
    (void)main->show();
    (void)main->set_focus();  // also when showing failed
  }
}

}  // namespace qv
