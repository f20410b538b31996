#include "core/bounded_json.h"

namespace qv {

namespace {

using nlohmann::json;

// Builds the document as nlohmann's own DOM reader does, except for values
// past the bound: their opening stands as one null, and every event up to
// their matching close is dropped.
class DepthBoundedReader {
 public:
  DepthBoundedReader(json& result, std::size_t max_depth) : dom_(result, false), max_depth_(max_depth) {}

  bool null() { return skipping_ != 0 || dom_.null(); }
  bool boolean(bool value) { return skipping_ != 0 || dom_.boolean(value); }
  bool number_integer(json::number_integer_t value) { return skipping_ != 0 || dom_.number_integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return skipping_ != 0 || dom_.number_unsigned(value); }
  bool number_float(json::number_float_t value, const json::string_t& text) {
    return skipping_ != 0 || dom_.number_float(value, text);
  }
  bool string(json::string_t& value) { return skipping_ != 0 || dom_.string(value); }
  bool binary(json::binary_t& value) { return skipping_ != 0 || dom_.binary(value); }
  bool key(json::string_t& value) { return skipping_ != 0 || dom_.key(value); }

  bool start_object(std::size_t size) { return open() ? dom_.start_object(size) : true; }
  bool start_array(std::size_t size) { return open() ? dom_.start_array(size) : true; }
  bool end_object() { return close() ? dom_.end_object() : true; }
  bool end_array() { return close() ? dom_.end_array() : true; }

  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
    return dom_.parse_error(position, token, error);
  }

  bool too_deep() const { return too_deep_; }

 private:
  // True when the opened value is built; otherwise it is skipped.
  bool open() {
    if (skipping_ != 0) {
      ++skipping_;
      return false;
    }
    if (depth_ == max_depth_) {
      too_deep_ = true;
      skipping_ = 1;
      (void)dom_.null();
      return false;
    }
    ++depth_;
    return true;
  }
  // True when the closed value was built.
  bool close() {
    if (skipping_ != 0) {
      --skipping_;
      return false;
    }
    --depth_;
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::size_t max_depth_;
  std::size_t depth_ = 0;
  std::size_t skipping_ = 0;  // levels open inside a skipped value
  bool too_deep_ = false;
};

}  // namespace

BoundedJson parse_bounded_json(std::string_view text, std::size_t max_depth) {
  BoundedJson parsed;
  DepthBoundedReader reader(parsed.value, max_depth);
  const bool read = json::sax_parse(text, &reader, json::input_format_t::json, /*strict=*/true);
  if (!read) {
    parsed.value = json(json::value_t::discarded);
    return parsed;
  }
  parsed.too_deep = reader.too_deep();
  return parsed;
}

std::string nested_too_deeply_text(std::size_t max_depth) {
  return "the call nests arrays and objects more than " + std::to_string(max_depth) + " levels deep";
}

}  // namespace qv
