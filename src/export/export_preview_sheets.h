// The worker behind "export_preview_data": writes the sheets that the page
// sent to one output file in the requested format, with "export-progress".
// `notes`, where given, gets what the written file could not keep as the
// page showed it, for the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/event_sink.h"
#include "core/export_notes.h"
#include "core/records.h"
#include "core/result.h"

namespace qv {

Status export_preview_sheets(EventSink& app, std::vector<MultiSheetData> sheets, std::string destination_path,
                             std::string format, ExportOptions options,
                             std::vector<std::uint64_t> columns_to_include,
                             std::optional<std::string> source_path, ExportNotes* notes = nullptr);

}  // namespace qv
