// The application handle: what the set-up hook and the command handlers get
// from the shell. emit() may be called from any thread (it marshals to the main
// thread and pushes the event to every web view); the window operations are
// called on the main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "core/event_sink.h"
#include "core/result.h"

namespace qv {

// One window of the shell, addressed by its label.
class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  virtual Status close() = 0;  // asks the window to close, as its close button would
  virtual Status show() = 0;
  virtual Status set_focus() = 0;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // The window with this exact label, or nothing.
  virtual std::shared_ptr<WindowHandle> get_window(std::string_view label) = 0;
  // The handle that workers send events through; safe to keep and use on any thread.
  virtual std::shared_ptr<EventSink> event_sink() = 0;
};

}  // namespace qv
