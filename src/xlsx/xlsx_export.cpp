#include "xlsx/xlsx_export.h"

namespace qv {

Status export_xlsx(EventSink&, const std::vector<MultiSheetData>&, const std::string&, const ExportOptions&,
                   const std::vector<std::uint64_t>&, const std::optional<std::string>&) {
  return Status::failure("XLSX export is not built yet");
}

}  // namespace qv
