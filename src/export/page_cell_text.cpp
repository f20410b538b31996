#include "export/page_cell_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qv {

std::string page_number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0) return "0";

  // Shortest round-trip digits in scientific form: "d.ddde±XX".
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::string out;
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const auto e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // position of the decimal point after the first n digits

  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(n - 1 < 0 ? '-' : '+');
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

void assign_page_cell_text(const CellValue& value, std::string& out) {
  struct Visitor {
    std::string& out;
    void operator()(const CellNull&) const { out.clear(); }
    void operator()(bool b) const { out.assign(b ? "true" : "false"); }
    // Written exactly, also past 2^53, where the page's numbers would round.
    void operator()(std::int64_t i) const {
      char buffer[24];
      auto result = std::to_chars(buffer, buffer + sizeof buffer, i);
      out.assign(buffer, result.ptr);
    }
    void operator()(double d) const { out = page_number_text(d); }
    void operator()(const std::string& s) const { out.assign(s); }
  };
  std::visit(Visitor{out}, value);
}

std::string page_cell_text(const CellValue& value) {
  std::string text;
  assign_page_cell_text(value, text);
  return text;
}

}  // namespace qv
