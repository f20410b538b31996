#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qv {
namespace {

struct FormRule {
  int lowest_positional_exponent;
  int highest_positional_exponent;
  bool whole_gets_point_zero;
};

FormRule rule_of(NumberTextForm form) {
  switch (form) {
    case NumberTextForm::Page: return {-6, 20, false};
    case NumberTextForm::BatchJson: return {-5, 15, true};
  }
  return {-6, 20, false};
}

// Powers of ten that a double holds exactly.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The shortest digits of a finite `value` >= 0 that read back as it, without
// trailing zeros (at least one digit), and the decimal exponent of the first.
// A value that is a decimal of at most 15 significant digits with at most 15
// after the point (most values of a sheet) is found by scaling it by the
// largest power of ten that keeps it below 10^15: that decimal, its zeros
// dropped, is the only one of its length that reads back as the value, so
// its digits are the shortest ones. Any other value goes through to_chars.
int shortest_digits(double value, char* digits, int& exponent) {
  if (value == 0) {
    digits[0] = '0';
    exponent = 0;
    return 1;
  }
  int magnitude = 0;  // the least k with value < 10^k
  while (magnitude < 16 && value >= kPowersOfTen[magnitude]) ++magnitude;
  if (magnitude < 16 && std::isfinite(value)) {
    const int places = 15 - magnitude;
    const double whole = static_cast<double>(static_cast<std::int64_t>(value * kPowersOfTen[places] + 0.5));
    // m / 10^places is rounded once, as reading the decimal m·10^-places is.
    if (whole != 0 && whole / kPowersOfTen[places] == value) {
      char text[24];
      const auto written = std::to_chars(text, text + sizeof text, static_cast<std::int64_t>(whole));
      int length = static_cast<int>(written.ptr - text);
      exponent = length - 1 - places;
      while (length > 1 && text[length - 1] == '0') --length;
      std::memcpy(digits, text, static_cast<std::size_t>(length));
      return length;
    }
  }
  // Shortest round-trip digits in scientific form: "d.ddde±XX".
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const auto e = text.find('e');
  int k = 0;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits[k++] = c;
  }
  exponent = 0;
  const std::string_view exponent_text = text.substr(e + 1);
  std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                  exponent_text.data() + exponent_text.size(), exponent);
  return k;
}

}  // namespace

void append_number_text(std::string& out, double value, NumberTextForm form) {
  const FormRule rule = rule_of(form);
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  char digits[32];
  int exponent = 0;
  const int k = shortest_digits(value, digits, exponent);
  const int n = exponent + 1;  // the decimal point stands after the first n digits

  if (exponent < rule.lowest_positional_exponent || exponent > rule.highest_positional_exponent) {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<std::size_t>(k - 1));
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    char exponent_digits[8];
    auto written = std::to_chars(exponent_digits, exponent_digits + sizeof exponent_digits, std::abs(exponent));
    out.append(exponent_digits, static_cast<std::size_t>(written.ptr - exponent_digits));
  } else if (k <= n) {
    out.append(digits, static_cast<std::size_t>(k));
    out.append(static_cast<std::size_t>(n - k), '0');
    if (rule.whole_gets_point_zero) out += ".0";
  } else if (n > 0) {
    out.append(digits, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits + n, static_cast<std::size_t>(k - n));
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(digits, static_cast<std::size_t>(k));
  }
}

std::string number_text(double value, NumberTextForm form) {
  std::string out;
  append_number_text(out, value, form);
  return out;
}

}  // namespace qv
