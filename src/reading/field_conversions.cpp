#include "reading/field_conversions.h"

#include <cmath>

#include "reading/decimal_number.h"

namespace qv {

CellValue csv_field_to_json(std::string_view field) {
  if (auto integer = parse_decimal_integer(field)) return *integer;
  if (auto number = parse_decimal_float(field); number && std::isfinite(*number)) return *number;
  return std::string(field);
}

CellValue csv_field_to_json_string(std::string_view field) { return std::string(field); }

std::vector<std::string> markdown_separator_cells(const std::vector<std::string>& cells) {
  return std::vector<std::string>(cells.size(), "---");
}

}  // namespace qv
