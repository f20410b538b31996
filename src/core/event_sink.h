// Where workers send their events. The window build sends them to every web
// view; the command test host prints them; tests capture them.
#pragma once

#include <string>
#include <string_view>

namespace qv {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // `payload_json` is complete JSON text: payloads whose key order is fixed are
  // written by JsonWriter, so the sink forwards the text as it is.
  virtual void emit(std::string_view event_name, std::string payload_json) = 0;
};

// A sink that drops every event: for work whose events nobody is to see.
class DiscardingEventSink final : public EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

}  // namespace qv
