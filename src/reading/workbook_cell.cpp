#include "reading/workbook_cell.h"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

namespace qv {
namespace {

// Shortest text that reads back as the same double, in plain positional
// notation (never an exponent), without a fraction when the value is whole.
std::string plain_number_text(double value) {
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

std::string non_finite_text(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-inf" : "inf";
}

// Sets `out` to `value` as its alternative T, in place when it holds one.
template <typename T, typename Value>
void assign_as(CellValue& out, Value&& value) {
  if (T* held = std::get_if<T>(&out)) {
    *held = std::forward<Value>(value);
  } else {
    out.emplace<T>(std::forward<Value>(value));
  }
}

}  // namespace

CellValue workbook_cell_to_json(const WorkbookCell& cell) {
  CellValue value;
  assign_workbook_cell_json(cell, value);
  return value;
}

void assign_workbook_cell_json(const WorkbookCell& cell, CellValue& out) {
  switch (cell.kind) {
    case WorkbookCellKind::Empty: break;
    case WorkbookCellKind::Integer: assign_as<std::int64_t>(out, cell.integer); return;
    case WorkbookCellKind::Float:
      if (!std::isfinite(cell.number)) {
        assign_as<std::string>(out, non_finite_text(cell.number));
      } else {
        assign_as<double>(out, cell.number);
      }
      return;
    case WorkbookCellKind::Boolean: assign_as<bool>(out, cell.boolean); return;
    case WorkbookCellKind::DateTime:
      assign_as<std::string>(out, std::isfinite(cell.number) ? plain_number_text(cell.number)
                                                              : non_finite_text(cell.number));
      return;
    case WorkbookCellKind::Text:
    case WorkbookCellKind::DateTimeIso:
    case WorkbookCellKind::DurationIso:
    case WorkbookCellKind::Error: assign_as<std::string>(out, cell.text); return;
  }
  out.emplace<CellNull>();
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
