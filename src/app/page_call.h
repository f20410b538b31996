// One call from the page to one of the program's own commands, as the shell
// (or the command test host) hands it to the router.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/event_sink.h"
#include "core/page_message.h"

namespace qv {

// Answers one page call. Exactly one of the two is called, exactly once.
class ReplyChannel {
 public:
  virtual ~ReplyChannel() = default;
  virtual void resolve(std::string value_json) = 0;  // complete JSON text ("null" for nothing)
  virtual void reject(std::string message) = 0;      // the failure text the page receives
};

struct PageCall {
  std::string command;
  nlohmann::json args;  // one JSON object of named arguments
  std::shared_ptr<ReplyChannel> reply;
  std::shared_ptr<EventSink> app;  // the application handle workers emit events through
  // The page the call came from (its window's id): rows it stages belong to it.
  std::uint64_t page = 0;
  // The sheets' rows and styles read ahead from the message; `args` holds
  // placeholders for them (see parse_page_message).
  PreReadCells cells;
};

}  // namespace qv
