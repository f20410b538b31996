#include "export/export_preview_sheets.h"

namespace qv {

Status export_preview_sheets(EventSink&, std::vector<MultiSheetData>, std::string, std::string, ExportOptions,
                             std::vector<std::uint64_t>, std::optional<std::string>) {
  return Status::failure("Exporting is not built yet");
}

}  // namespace qv
