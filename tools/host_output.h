// The command test host's standard output: one JSON object per line, written
// whole under one lock and flushed at once, so lines of concurrent commands
// never mix and a command's events come out before its reply.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/page_call.h"
#include "core/event_sink.h"

namespace qv::host {

class LineWriter {
 public:
  explicit LineWriter(std::FILE* out) : out_(out) {}
  void write_line(std::string line);

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

// {"event": name, "payload": payload}
class StdoutEventSink final : public EventSink {
 public:
  explicit StdoutEventSink(std::shared_ptr<LineWriter> writer) : writer_(std::move(writer)) {}
  void emit(std::string_view event_name, std::string payload_json) override;

 private:
  std::shared_ptr<LineWriter> writer_;
};

// Counts the calls still waiting for their answer, so the host can finish
// them all before it exits.
class PendingCalls {
 public:
  void add();
  void done();
  void wait_until_none();

 private:
  std::mutex mutex_;
  std::condition_variable none_left_;
  long pending_ = 0;
};

// {"id": id, "ok": true, "value": value} or {"id": id, "ok": false, "error": text};
// `id_json` is the request's id as JSON text ("null" when it had none).
std::string reply_line(std::string_view id_json, bool ok, std::string_view value_or_error);

// A reply channel that prints its call's answer line.
class StdoutReply final : public ReplyChannel {
 public:
  StdoutReply(std::string id_json, std::shared_ptr<LineWriter> writer, std::shared_ptr<PendingCalls> pending)
      : id_json_(std::move(id_json)), writer_(std::move(writer)), pending_(std::move(pending)) {}
  void resolve(std::string value_json) override;
  void reject(std::string message) override;

 private:
  std::string id_json_;
  std::shared_ptr<LineWriter> writer_;
  std::shared_ptr<PendingCalls> pending_;
};

}  // namespace qv::host
