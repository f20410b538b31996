// Results that carry their failure text as a value. Texts cross the command
// boundary unchanged, so a failure is just the message the page will show.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace qv {

// Success, or a failure with its message text.
class Status {
 public:
  Status() = default;
  static Status ok() { return Status(); }
  static Status failure(std::string message) { return Status(std::move(message)); }

  bool is_ok() const { return !message_.has_value(); }
  explicit operator bool() const { return is_ok(); }
  const std::string& message() const { return *message_; }

 private:
  explicit Status(std::string message) : message_(std::move(message)) {}
  std::optional<std::string> message_;
};

// A value, or a failure with its message text.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Status failure) : state_(std::in_place_index<1>, failure.message()) {}
  static Result failure(std::string message) { return Result(Status::failure(std::move(message))); }

  bool is_ok() const { return state_.index() == 0; }
  explicit operator bool() const { return is_ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T&& take() { return std::get<0>(std::move(state_)); }
  const std::string& message() const { return std::get<1>(state_); }
  Status status() const { return is_ok() ? Status::ok() : Status::failure(message()); }

 private:
  std::variant<T, std::string> state_;
};

}  // namespace qv
