/*
 * Parses through DepthBoundedReader feeding nlohmann's DOM builder; unparsable text yields a
 * discarded value, otherwise the reader's too_deep flag is reported.
 */
#include "core/bounded_json.h"

#include "core/depth_bounded_reader.h"

namespace qv {

using nlohmann::json;

BoundedJson parse_bounded_json(std::string_view text, std::size_t max_depth) {
  BoundedJson parsed;
  // false disables exceptions, so a syntax error shows only as sax_parse returning false.
  nlohmann::detail::json_sax_dom_parser<json> dom(parsed.value, false);
  DepthBoundedReader reader(dom, max_depth);
  const bool read = json::sax_parse(text, &reader, json::input_format_t::json, /*strict=*/true);
  if (!read) {
    // Replaces whatever partial value was built before the error.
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
