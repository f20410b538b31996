// The start-up steps after the splash's wait, against a recording application handle.
#include "app/startup_window_sequence.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qv {
namespace {

// get_window returns a window only for a label listed in windows, compared exactly; each close,
// show or focus appends "<verb> <label>" to requests and fails with "refused" when its verb equals
// failing.
class RecordingApp : public AppHandle {
 public:
  class Window : public WindowHandle {
   public:
    Window(RecordingApp& app, std::string label) : app_(app), label_(std::move(label)) {}
    Status close() override { return record("close"); }
    Status show() override { return record("show"); }
    Status set_focus() override { return record("focus"); }

   private:
    Status record(const std::string& what) {
      // The request is recorded before any failure, so refused calls still appear in the list.
      app_.requests.push_back(what + " " + label_);
      if (app_.failing == what) return Status::failure("refused");
      return Status::ok();
    }
    RecordingApp& app_;
    std::string label_;
  };

  std::shared_ptr<WindowHandle> get_window(std::string_view label) override {
    for (const auto& existing : windows) {
      if (existing == label) return std::make_shared<Window>(*this, existing);
    }
    return nullptr;
  }
  // No event sink is offered to the sequence in these cases.
  std::shared_ptr<EventSink> event_sink() override { return nullptr; }

  std::vector<std::string> windows;
  std::string failing;
  std::vector<std::string> requests;
};

// The expected order is close splash, then show and focus main; a missing window only drops its
// own steps, and a failed close or show does not stop the steps after it.
TEST(StartupWindowSequence, ClosesSplashThenShowsAndFocusesMain) {
  struct Case {
    std::vector<std::string> windows;
    std::string failing;
    std::vector<std::string> requests;
  } cases[] = {
      {{"main", "splash"}, "", {"close splash", "show main", "focus main"}},
      {{"main"}, "", {"show main", "focus main"}},  // splash already gone
      {{"splash"}, "", {"close splash"}},           // no main: nothing more, no message
      {{}, "", {}},
      {{"main", "splash"}, "show", {"close splash", "show main", "focus main"}},  // focus despite a failed show
      {{"main", "splash"}, "close", {"close splash", "show main", "focus main"}},
      {{"Main", "Splash"}, "", {}},  // labels match exactly
  };
  for (const auto& c : cases) {
    // A fresh app per case keeps the requests of one case out of the next.
    RecordingApp app;
    app.windows = c.windows;
    app.failing = c.failing;
    startup_window_sequence(app);
    EXPECT_EQ(app.requests, c.requests);
  }
}

}  // namespace
}  // namespace qv
