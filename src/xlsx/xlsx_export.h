// "xlsx" and "xls" output of the preview export: the page's sheets written into
// a copy of the source workbook, or into a new workbook.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/event_sink.h"
#include "core/records.h"
#include "core/result.h"

namespace qv {

Status export_xlsx(EventSink& app, const std::vector<MultiSheetData>& sheets, const std::string& destination_path,
                   const ExportOptions& options, const std::vector<std::uint64_t>& columns_to_include,
                   const std::optional<std::string>& source_path);

}  // namespace qv
