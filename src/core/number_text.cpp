#include "core/number_text.h"

#include <charconv>
#include <cstdlib>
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

}  // namespace

void append_number_text(std::string& out, double value, NumberTextForm form) {
  const FormRule rule = rule_of(form);
  // Shortest round-trip digits in scientific form: "d.ddde±XX".
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const auto e = text.find('e');
  char digits[32];
  int k = 0;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits[k++] = c;
  }
  int exponent = 0;
  const std::string_view exponent_text = text.substr(e + 1);
  std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                  exponent_text.data() + exponent_text.size(), exponent);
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
    out.append(exponent_digits, written.ptr);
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
