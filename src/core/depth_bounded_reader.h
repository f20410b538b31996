// The nesting bound of page messages, as a reader of nlohmann's parse events
// that passes them on to another reader (`Next`): values nested past the
// bound stand as one null, and every event up to their matching close is
// dropped, so nothing past the bound is ever built.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace qv {

template <typename Next>
class DepthBoundedReader {
 public:
  using json = nlohmann::json;

  DepthBoundedReader(Next& next, std::size_t max_depth) : next_(next), max_depth_(max_depth) {}

  bool null() { return skipping_ != 0 || next_.null(); }
  bool boolean(bool value) { return skipping_ != 0 || next_.boolean(value); }
  bool number_integer(json::number_integer_t value) { return skipping_ != 0 || next_.number_integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return skipping_ != 0 || next_.number_unsigned(value); }
  bool number_float(json::number_float_t value, const json::string_t& text) {
    return skipping_ != 0 || next_.number_float(value, text);
  }
  bool string(json::string_t& value) { return skipping_ != 0 || next_.string(value); }
  bool binary(json::binary_t& value) { return skipping_ != 0 || next_.binary(value); }
  bool key(json::string_t& value) { return skipping_ != 0 || next_.key(value); }

  bool start_object(std::size_t size) { return open() ? next_.start_object(size) : true; }
  bool start_array(std::size_t size) { return open() ? next_.start_array(size) : true; }
  bool end_object() { return close() ? next_.end_object() : true; }
  bool end_array() { return close() ? next_.end_array() : true; }

  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
    return next_.parse_error(position, token, error);
  }

  bool too_deep() const { return too_deep_; }

 private:
  // True when the opened value is passed on; otherwise it is skipped.
  bool open() {
    if (skipping_ != 0) {
      ++skipping_;
      return false;
    }
    if (depth_ == max_depth_) {
      too_deep_ = true;
      skipping_ = 1;
      (void)next_.null();
      return false;
    }
    ++depth_;
    return true;
  }
  // True when the closed value was passed on.
  bool close() {
    if (skipping_ != 0) {
      --skipping_;
      return false;
    }
    --depth_;
    return true;
  }

  Next& next_;
  std::size_t max_depth_;
  std::size_t depth_ = 0;
  std::size_t skipping_ = 0;  // levels open inside a skipped value
  bool too_deep_ = false;
};

}  // namespace qv
