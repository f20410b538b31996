// The records that the export commands receive from the page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

// One sheet as the page sends it for export. Row 0 of `rows` is the header row.
struct MultiSheetData {
  std::string name;
  bool is_active = false;
  std::vector<std::vector<std::string>> rows;
  // One entry per cell (a CellStyle object or null); none when the page sent none.
  std::optional<std::vector<std::vector<nlohmann::json>>> cellStyles;
};

struct ExportOptions {
  bool skipDuplicates = false;
  bool skipEmptyRows = true;
  bool skipEmptyColumns = false;
  bool includeHeader = true;
  bool freezeHeader = false;
  bool autoSizeColumns = true;
};

}  // namespace qv
