#include "loading/preview_rows.h"

#include "reading/reader_texts.h"

namespace qv {

Status collect_preview_row(PreviewRows& state, std::string_view, const std::vector<CellValue>& row) {
  if (state.count < PREVIEW_ROW_LIMIT) {
    state.rows.push_back(row);
    ++state.count;
    return Status::ok();
  }
  return Status::failure(std::string(reader_texts::kPreviewLimitReached));
}

}  // namespace qv
