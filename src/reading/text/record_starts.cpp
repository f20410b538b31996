#include "reading/text/record_starts.h"

#include <cstring>

namespace qv {
namespace {

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

const char* next_quote(const char* from, const char* end) {
  const void* quote = from < end ? std::memchr(from, '"', static_cast<std::size_t>(end - from)) : nullptr;
  return quote == nullptr ? end : static_cast<const char*>(quote);
}

}  // namespace

RecordStarts find_record_starts(const char* begin, const char* end, char delimiter, QuoteState state) {
  RecordStarts starts;
  const char* p = begin;
  for (;;) {
    if (state == QuoteState::InQuotes) {
      const char* quote = next_quote(p, end);
      if (quote == end) break;
      if (quote + 1 == end) {
        state = QuoteState::FieldStart;  // a doubled pair or a closing quote: the next byte tells
        p = end;
        break;
      }
      // A doubled quote stays inside; after a closing one, the next byte is
      // not a quote and reads as at a field's start.
      state = quote[1] == '"' ? QuoteState::InQuotes : QuoteState::FieldStart;
      p = quote + (quote[1] == '"' ? 2 : 1);
      continue;
    }
    // Outside quotes: only the quotes matter, and the first line end until it is found.
    const char* quote = next_quote(p, end);
    if (!starts.found) {
      const char* line_end = p;
      while (line_end < quote && !is_line_end(*line_end)) ++line_end;
      if (line_end < quote) {
        starts.found = true;
        starts.first = static_cast<std::size_t>(line_end + 1 - begin);
      }
    }
    if (quote != p) {  // the bytes before the quote leave a field start after a separator
      const char last = quote[-1];
      state = last == delimiter || is_line_end(last) ? QuoteState::FieldStart : QuoteState::InField;
    }
    if (quote == end) break;
    state = state == QuoteState::FieldStart ? QuoteState::InQuotes : QuoteState::InField;
    p = quote + 1;
  }
  starts.end_state = state;
  return starts;
}

}  // namespace qv
