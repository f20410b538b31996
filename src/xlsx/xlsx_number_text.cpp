#include "xlsx/xlsx_number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "reading/decimal_number.h"

namespace qv::xlsx {

std::optional<double> parse_finite_number(std::string_view text) {
  const auto value = parse_decimal_float(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::string number_display_text(double value) {
  if (value == 0) return "0";  // also turns -0 into 0, as spreadsheets show it
  char buffer[512];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, written.ptr);
}

std::size_t number_display_length(double value) {
  // A whole number below 2^53 shows as its digits (and sign), nothing more.
  constexpr double kExactWhole = 9007199254740992.0;
  if (value > -kExactWhole && value < kExactWhole && value == std::trunc(value)) {
    auto whole = static_cast<std::int64_t>(value);
    std::size_t length = whole < 0 ? 2 : 1;
    if (whole < 0) whole = -whole;
    while (whole >= 10) {
      whole /= 10;
      ++length;
    }
    return length;
  }
  char buffer[512];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return static_cast<std::size_t>(written.ptr - buffer);
}

std::string number_xml_text(double value) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

}  // namespace qv::xlsx
