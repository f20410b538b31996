/*
 * Wraps a reply channel so that only the first resolve or reject reaches it. If the wrapper is
 * destroyed unanswered, it rejects with the command's "ended without an answer" text. One atomic
 * flag, shared by the destructor and both answer paths, decides which of them speaks.
 */
#include "app/answer_once.h"

#include <atomic>

#include "app/command_texts.h"

namespace qv {

namespace {

class AnswerOnce final : public ReplyChannel {
 public:
  AnswerOnce(std::shared_ptr<ReplyChannel> reply, std::string command)
      : reply_(std::move(reply)), command_(std::move(command)) {}

  ~AnswerOnce() override {
    // exchange sets the flag and reads its old value in one step, so a racing answer and
    // destructor cannot both pass.
    if (!answered_.exchange(true)) reply_->reject(command_texts::ended_without_answer(command_));
  }

  void resolve(std::string value_json) override {
    if (!answered_.exchange(true)) reply_->resolve(std::move(value_json));
  }

  void reject(std::string message) override {
    if (!answered_.exchange(true)) reply_->reject(std::move(message));
  }

 private:
  std::shared_ptr<ReplyChannel> reply_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

}  // namespace

std::shared_ptr<ReplyChannel> answer_once(std::shared_ptr<ReplyChannel> reply, std::string command) {
  return std::make_shared<AnswerOnce>(std::move(reply), std::move(command));
}

}  // namespace qv
