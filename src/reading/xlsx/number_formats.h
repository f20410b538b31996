// Which number formats show a date or a time.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

// The built-in formats 14-22, 27-36, 45-47 and 50-58 are dates or times.
bool is_builtin_date_format(std::uint32_t format_id);

// A format code is a date or time format when, outside quoted text, escaped
// characters and bracketed sections such as colours and locales, it holds one
// of the letters d, m, y, h or s (or an elapsed-time section like [h]).
bool is_date_format_code(std::string_view code);

}  // namespace qv
