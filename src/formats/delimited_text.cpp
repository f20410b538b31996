/*
 * Writes delimited text: append_delimited_record joins fields with the delimiter and ends with LF,
 * and append_delimited_field quotes a field only when it needs it.
 */
#include "formats/delimited_text.h"

#include <cstring>

namespace qv {
namespace {

bool needs_quotes(std::string_view field, char delimiter) {
  for (char c : field) {
    if (c == delimiter || c == '"' || c == '\n' || c == '\r') return true;
  }
  return false;
}

}  // namespace

void append_delimited_field(std::string& out, std::string_view field, char delimiter) {
  if (!needs_quotes(field, delimiter)) {
    out.append(field);
    return;
  }
  out.push_back('"');
  std::size_t start = 0;
  // Each quote is copied and then written again, doubling it: x,"y becomes "x,""y".
  for (std::size_t quote = field.find('"'); quote != std::string_view::npos; quote = field.find('"', start)) {
    out.append(field.substr(start, quote + 1 - start));
    out.push_back('"');
    start = quote + 1;
  }
  out.append(field.substr(start));
  out.push_back('"');
}

void append_delimited_record(std::string& out, const std::vector<std::string>& fields, char delimiter) {
  // Two or more empty fields still show their delimiters, so only these two cases need the quotes.
  if (fields.empty() || (fields.size() == 1 && fields[0].empty())) {
    out += "\"\"\n";
    return;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(delimiter);
    append_delimited_field(out, fields[i], delimiter);
  }
  out.push_back('\n');
}

}  // namespace qv
