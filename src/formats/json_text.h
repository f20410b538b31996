// JSON texts of exported rows: compact arrays of JSON strings (RFC 8259
// escapes, the solidus left as it is).
#pragma once

#include <string>
#include <vector>

namespace qv {

// ["a","b"]: one row's cells as JSON strings.
void append_json_string_array(std::string& out, const std::vector<std::string>& cells);

}  // namespace qv
