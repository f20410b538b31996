// The parts of an XLSX package that say where everything is: the package and
// workbook relationships and the workbook's sheet list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "reading/xlsx/zip_package.h"

namespace qv {

enum class SheetPartKind { Worksheet, Other };  // Other: chart and dialog sheets, which hold no cells

struct SheetEntry {
  std::string name;
  std::string part;   // stored part name in the package; empty when the relationship is missing
  SheetPartKind kind = SheetPartKind::Worksheet;
};

struct WorkbookParts {
  std::string workbook_part;
  std::vector<SheetEntry> sheets;       // in workbook order, hidden ones included
  std::optional<std::string> shared_strings_part;
  std::optional<std::string> styles_part;
};

// Finds the workbook part and reads its sheet list and relationships.
Result<WorkbookParts> read_workbook_parts(const ZipPackage& package);

// Resolves a relationship target against the folder of `source_part`
// ("worksheets/sheet1.xml" from "xl/workbook.xml" is "xl/worksheets/sheet1.xml";
// "/xl/a.xml" is absolute); "." and ".." segments are folded.
std::string resolve_part_target(std::string_view source_part, std::string_view target);

}  // namespace qv
