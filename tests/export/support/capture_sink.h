// An event sink that keeps every event for the test to look at.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/event_sink.h"

namespace qv::testing {

class CaptureSink : public EventSink {
 public:
  void emit(std::string_view event_name, std::string payload_json) override {
    events.emplace_back(std::string(event_name), std::move(payload_json));
  }
  std::vector<std::string> payloads(std::string_view name = "export-progress") const {
    std::vector<std::string> out;
    for (const auto& [event, payload] : events) {
      if (event == name) out.push_back(payload);
    }
    return out;
  }
  std::vector<std::pair<std::string, std::string>> events;
};

}  // namespace qv::testing
