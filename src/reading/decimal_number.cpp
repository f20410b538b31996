#include "reading/decimal_number.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_lower(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

// True when `text` (without sign) is digits with at most one '.', at least one
// digit, then optionally e/E, an optional sign and at least one digit.
bool is_decimal_literal(std::string_view text) {
  std::size_t i = 0, n = text.size(), digits = 0;
  while (i < n && is_digit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < n && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == n;
}

}  // namespace

std::optional<std::int64_t> parse_decimal_integer(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  const std::size_t digits = text.size() - i;
  if (digits <= 18) {
    // 18 digits cannot overflow: no per-step test needed.
    for (; i < text.size(); ++i) {
      if (!is_digit(text[i])) return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
  }
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  bool in_range = true;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    const int digit = text[i] - '0';
    if (!in_range) continue;  // keep checking that the rest are digits
    if (negative) {
      if (value < (min + digit) / 10) in_range = false;
      else value = value * 10 - digit;
    } else {
      if (value > (max - digit) / 10) in_range = false;
      else value = value * 10 + digit;
    }
  }
  if (!in_range) return std::nullopt;
  return value;
}

std::optional<double> parse_decimal_float(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equals_lower(body, "inf") || equals_lower(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (equals_lower(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (!is_decimal_literal(body)) return std::nullopt;
  double value = 0;
  auto result = fast_float::from_chars(body.data(), body.data() + body.size(), value);
  if (result.ptr != body.data() + body.size()) return std::nullopt;
  // Out-of-range literals still carry the rounded value (infinity or zero);
  // the grammar was checked above, so whatever the library reports about the
  // range does not make the literal invalid.
  if (result.ec == std::errc::result_out_of_range && value != 0 && !std::isinf(value)) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace qv
