#include "xlsx/xlsx_number_text.h"

#include <algorithm>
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
  std::string text;
  append_number_xml_text(text, value);
  return text;
}

void append_number_xml_text(std::string& out, double value) {
  // "-0" reads back as -0 in a reader that parses it as a float, but some
  // readers take a number without a point or exponent for an integer and
  // lose the sign; "-0.0" keeps it for every reader.
  if (value == 0 && std::signbit(value)) {
    out += "-0.0";
    return;
  }
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, written.ptr);
}

namespace {

// The most characters the General format shows of a number.
constexpr std::size_t kGeneralDigits = 11;

}  // namespace

std::size_t number_shown_length(double value) {
  // Numbers this large or this small take more than 11 characters in fixed
  // form; they are not spelt out only to be measured.
  const double magnitude = std::fabs(value);
  if (!std::isfinite(value) || magnitude >= 1e11 || (magnitude != 0 && magnitude < 1e-9)) return kGeneralDigits;
  return std::min(number_display_length(value), kGeneralDigits);
}

std::size_t number_shown_length(double value, std::string_view xml_text) {
  // The shortest text picks the fixed form unless the exponent form is
  // shorter, and then it is the shortest fixed form, as shown. Zero is left
  // to the other form, which shows -0 as "0".
  const double magnitude = std::fabs(value);
  if (magnitude != 0 && magnitude < 1e11 && magnitude >= 1e-9 && xml_text.find('e') == std::string_view::npos) {
    return std::min(xml_text.size(), kGeneralDigits);
  }
  return number_shown_length(value);
}

}  // namespace qv::xlsx
