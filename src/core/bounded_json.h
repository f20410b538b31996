// Parsing one message of the page's bridge (or one request line of the
// command test host) with a bound on how deeply its arrays and objects nest.
//
// A value nested past the bound would be copied, printed and compared by
// recursive code further on, where enough depth ends the process. The parse
// itself never recurses: a value past the bound is read to its end without
// being built and stands as null in the result, so the rest of the message
// (the call's id and command name) can still be read to answer the call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qv {

// Levels of arrays and objects a message may hold, the message itself being
// the first. The page's deepest call (an export's cell styles) needs seven.
inline constexpr std::size_t kMaxMessageDepth = 256;

struct BoundedJson {
  nlohmann::json value;   // discarded when the text is not JSON
  bool too_deep = false;  // some array or object lay past the bound and was left out
};

BoundedJson parse_bounded_json(std::string_view text, std::size_t max_depth = kMaxMessageDepth);

// The failure of a call whose message nested too deeply.
std::string nested_too_deeply_text(std::size_t max_depth = kMaxMessageDepth);

}  // namespace qv
