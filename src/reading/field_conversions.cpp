#include "reading/field_conversions.h"

#include <cfloat>
#include <cmath>

#include "reading/decimal_number.h"

namespace qv {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The fields most files are made of, typed without the general readers: an
// optional sign and up to 18 digits is the integer; an optional sign, digits,
// a point and digits, 15 digits in all, is the float. Both digits and the
// power of ten are exact doubles then, so one division rounds correctly and
// gives what the general reader gives. False for every other field.
bool type_plain_number(std::string_view field, CellValue& out) {
  const std::size_t n = field.size();
  std::size_t i = field[0] == '+' || field[0] == '-' ? 1 : 0;
  const bool negative = field[0] == '-';
  std::uint64_t mantissa = 0;
  std::size_t integer_digits = 0;
  while (i < n && is_digit(field[i]) && integer_digits <= 18) {
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(field[i] - '0');
    ++i, ++integer_digits;
  }
  if (integer_digits == 0 || integer_digits > 18) return false;
  if (i == n) {
    const auto value = static_cast<std::int64_t>(mantissa);
    out = negative ? -value : value;
    return true;
  }
#if FLT_EVAL_METHOD == 0
  if (field[i] != '.') return false;
  ++i;
  std::size_t fraction_digits = 0;
  while (i < n && is_digit(field[i]) && integer_digits + fraction_digits < 15) {
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(field[i] - '0');
    ++i, ++fraction_digits;
  }
  if (i != n || fraction_digits == 0) return false;
  const double value = static_cast<double>(mantissa) / kExactPowersOfTen[fraction_digits];
  out = negative ? -value : value;
  return true;
#else
  return false;
#endif
}

// True when the field cannot be a number: numbers start with a digit, a
// sign or a point, and the words inf, infinity and nan have 3 or 8 letters.
bool surely_text(std::string_view field) {
  const char first = field[0];
  if (is_digit(first) || first == '+' || first == '-' || first == '.') return false;
  const char lower = static_cast<char>(first | 0x20);
  if (lower != 'i' && lower != 'n') return true;
  return field.size() != 3 && field.size() != 8;
}

}  // namespace

void assign_csv_field_json(std::string_view field, CellValue& out) {
  if (!field.empty() && !surely_text(field)) {
    if (type_plain_number(field, out)) return;
    if (auto integer = parse_decimal_integer(field)) {
      out = *integer;
      return;
    }
    if (auto number = parse_decimal_float(field); number && std::isfinite(*number)) {
      out = *number;
      return;
    }
  }
  assign_cell_value<std::string>(out, field);
}

CellValue csv_field_to_json(std::string_view field) {
  CellValue value;
  assign_csv_field_json(field, value);
  return value;
}

CellValue csv_field_to_json_string(std::string_view field) { return std::string(field); }

std::vector<std::string> markdown_separator_cells(const std::vector<std::string>& cells) {
  return std::vector<std::string>(cells.size(), "---");
}

}  // namespace qv
