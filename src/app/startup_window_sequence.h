// The start-up sequence: the splash window stays on screen for 4 seconds, then
// it is closed and the main window is shown and focused. Nothing is reported:
// a missing window is skipped and failed window requests are ignored.
#pragma once

#include "core/result.h"
#include "shell/app_handle.h"

namespace qv {

inline constexpr unsigned kSplashMilliseconds = 4000;

// The set-up hook: starts the sequence (a main-loop timer, so no thread waits)
// and returns at once. It never fails.
Status setup_app(AppHandle& app);

// The sequence's steps after the wait: close "splash", show and focus "main".
void startup_window_sequence(AppHandle& app);

}  // namespace qv
