/*
 * Turns events and call replies into JSON lines for a shared LineWriter, and counts unanswered
 * calls so the host can wait for them.
 */
#include "host_output.h"

#include "core/json_writer.h"

namespace qv::host {

void LineWriter::write_line(std::string line) {
  // The newline is added before locking, so the lock covers only writing and flushing one whole
  // line.
  line.push_back('\n');
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void StdoutEventSink::emit(std::string_view event_name, std::string payload_json) {
  JsonWriter line;
  line.begin_object().key("event").string(event_name).key("payload").raw(payload_json).end_object();
  writer_->write_line(line.take());
}

void PendingCalls::add() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++pending_;
}

void PendingCalls::done() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (--pending_ == 0) none_left_.notify_all();
}

void PendingCalls::wait_until_none() {
  std::unique_lock<std::mutex> lock(mutex_);
  none_left_.wait(lock, [this] { return pending_ == 0; });
}

std::string reply_line(std::string_view id_json, bool ok, std::string_view value_or_error) {
  JsonWriter line;
  // The id and a success value go in raw and must already be JSON text, while an error is escaped
  // as a string.
  line.begin_object().key("id").raw(id_json).key("ok").boolean(ok);
  if (ok) {
    line.key("value").raw(value_or_error);
  } else {
    line.key("error").string(value_or_error);
  }
  line.end_object();
  return line.take();
}

void StdoutReply::resolve(std::string value_json) {
  writer_->write_line(reply_line(id_json_, true, value_json));
  // The call is marked done only after its line is written, so wait_until_none returns only once
  // the reply is printed.
  pending_->done();
}

void StdoutReply::reject(std::string message) {
  writer_->write_line(reply_line(id_json_, false, message));
  pending_->done();
}

}  // namespace qv::host
