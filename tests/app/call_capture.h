// Page calls for tests: a reply channel that records its one answer (and
// counts any further ones) and an event sink that records events.
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/page_call.h"
#include "core/event_sink.h"

namespace qv::testing {

struct Answer {
  bool ok = false;
  std::string text;  // the value's JSON text, or the failure message
  bool operator==(const Answer&) const = default;
};

inline void PrintTo(const Answer& answer, std::ostream* out) {
  *out << (answer.ok ? "ok " : "failed ") << answer.text;
}

inline Answer ok_answer(std::string json_text) { return {true, std::move(json_text)}; }
inline Answer failed_answer(std::string message) { return {false, std::move(message)}; }

class CapturedReply final : public ReplyChannel {
 public:
  void resolve(std::string value_json) override { record({true, std::move(value_json)}); }
  void reject(std::string message) override { record({false, std::move(message)}); }

  // The answer, or a failure "no answer" when none came within five seconds.
  Answer wait() {
    if (future_.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return {false, "no answer"};
    return future_.get();
  }
  bool answered() const { return answers_ > 0; }
  int answers() const { return answers_; }

 private:
  void record(Answer answer) {
    if (answers_++ == 0) promise_.set_value(std::move(answer));
  }
  std::promise<Answer> promise_;
  std::future<Answer> future_ = promise_.get_future();
  std::atomic<int> answers_{0};
};

class CapturedEvents final : public EventSink {
 public:
  void emit(std::string_view event_name, std::string payload_json) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(std::string(event_name), std::move(payload_json));
  }
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

struct TestCall {
  PageCall call;
  std::shared_ptr<CapturedReply> reply;
  std::shared_ptr<CapturedEvents> events;
};

inline TestCall make_call(std::string command, nlohmann::json args) {
  TestCall made;
  made.reply = std::make_shared<CapturedReply>();
  made.events = std::make_shared<CapturedEvents>();
  made.call = PageCall{std::move(command), std::move(args), made.reply, made.events};
  return made;
}

}  // namespace qv::testing
