// Strict readers of decimal number texts, shared by the text-field typing and
// the XLSX cell values: the whole text must match, nothing is trimmed, the
// decimal point is always '.', whatever the locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

// An optional '+' or '-' and one or more ASCII digits whose value fits a
// signed 64-bit integer; nullopt otherwise.
std::optional<std::int64_t> parse_decimal_integer(std::string_view text);

// An optional sign, a mantissa of digits with at most one '.' (at least one
// digit), an optional exponent ('e' or 'E', optional sign, digits), rounded
// correctly to the nearest double (too large gives infinity, too small a zero
// of the literal's sign). The words inf, infinity and nan in any letter case,
// after an optional sign, give infinity or NaN. nullopt for anything else.
std::optional<double> parse_decimal_float(std::string_view text);

}  // namespace qv
