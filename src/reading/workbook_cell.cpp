#include "reading/workbook_cell.h"

#include <charconv>
#include <cmath>
#include <string>

namespace qv {
namespace {

// Shortest text that reads back as the same double, in plain positional
// notation (never an exponent), without a fraction when the value is whole.
std::string plain_number_text(double value) {
  char buffer[400];
  // A whole number below 2^53 reads back from its integer's digits alone, the
  // same text, found faster (dates are mostly whole days).
  const bool whole = std::trunc(value) == value && std::fabs(value) < 9007199254740992.0 &&
                     (value != 0 || !std::signbit(value));
  auto result = whole ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value))
                      : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

std::string non_finite_text(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-inf" : "inf";
}

}  // namespace

CellValue workbook_cell_to_json(const WorkbookCell& cell) {
  CellValue value;
  assign_workbook_cell_json(cell, value);
  return value;
}

std::string workbook_cell_detail::json_number_text(const WorkbookCell& cell) {
  if (cell.kind == WorkbookCellKind::DateTime && std::isfinite(cell.number)) return plain_number_text(cell.number);
  return non_finite_text(cell.number);
}

CellValue workbook_cell_to_json_string(const WorkbookCell& cell) {
  switch (cell.kind) {
    case WorkbookCellKind::Empty: return std::string();
    case WorkbookCellKind::Integer: return std::to_string(cell.integer);
    case WorkbookCellKind::Float:
    case WorkbookCellKind::DateTime:
      if (!std::isfinite(cell.number)) return non_finite_text(cell.number);
      return plain_number_text(cell.number);
    case WorkbookCellKind::Boolean: return std::string(cell.boolean ? "true" : "false");
    case WorkbookCellKind::Text:
    case WorkbookCellKind::DateTimeIso:
    case WorkbookCellKind::DurationIso:
    case WorkbookCellKind::Error: return std::string(cell.text);
  }
  return std::string();
}

}  // namespace qv
