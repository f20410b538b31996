// Finds where records start in a stretch of delimited text cut from anywhere
// in a file, for each state the text before it may have left: so that
// stretches read side by side can be scanned at once and joined in order.
//
// A record ends at a line end outside quoted fields. A quote opens a quoted
// field only where a field starts; inside one, a doubled quote is a quote and
// a single one closes it, and the field then goes on as it stands up to a
// separator, its quotes taken as they are.
#pragma once

#include <cstddef>

namespace qv {

// Where the text before a byte has left the reading.
enum class QuoteState {
  FieldStart,  // at the start of a field (a quote here opens a quoted one)
  InField,     // inside a field not in quotes (a quote here is a quote)
  InQuotes,    // inside a quoted field
};

struct RecordStarts {
  QuoteState end_state = QuoteState::FieldStart;  // where the stretch leaves the reading
  bool found = false;                             // a record starts in the stretch
  std::size_t first = 0;                          // then: one past the first record's line end
};

// Scans [begin, end) entered in `state`. A quote that is the stretch's last
// byte inside a quoted field leaves FieldStart: a quote after it makes a
// doubled pair, any other byte follows a closing quote, and both read as at a
// field's start.
RecordStarts find_record_starts(const char* begin, const char* end, char delimiter, QuoteState state);

}  // namespace qv
