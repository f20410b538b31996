#include "xlsx/xlsx_sheet_name.h"

namespace qv::xlsx {

namespace {

bool usable(lxw_workbook* workbook, const std::string& name) {
  return !name.empty() && workbook_validate_sheet_name(workbook, name.c_str()) == LXW_NO_ERROR;
}

}  // namespace

std::string worksheet_name_for(lxw_workbook* workbook, const std::string& requested, std::size_t position) {
  if (usable(workbook, requested)) return requested;
  const std::string fallback = "Sheet" + std::to_string(position);
  if (usable(workbook, fallback)) return fallback;
  for (std::size_t copy = 2;; ++copy) {
    std::string candidate = fallback + " (" + std::to_string(copy) + ")";
    if (usable(workbook, candidate)) return candidate;
  }
}

}  // namespace qv::xlsx
