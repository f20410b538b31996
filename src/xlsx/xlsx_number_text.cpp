#include "xlsx/xlsx_number_text.h"

#include <charconv>
#include <cmath>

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

std::string number_xml_text(double value) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

}  // namespace qv::xlsx
