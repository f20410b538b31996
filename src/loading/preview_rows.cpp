/*
 * Keeps the preview rows in compact form. add trims each row's trailing empty text cells and
 * appends the rest as JSON to one shared buffer, recording where the row ends and how many cells
 * it has. append_json cuts the buffer back into rows and pads each one with "" up to the widest
 * row. collect_preview_row is the per-row handler; it fails once 500 rows are held.
 */
#include "loading/preview_rows.h"

#include <variant>

#include "loading/sheet_events.h"
#include "reading/reader_texts.h"

namespace qv {
namespace {

// Only an empty string counts as holding nothing. Every non-text value, including a null cell,
// counts as a value and is kept.
bool holds_value(const CellValue& value) {
  const std::string* text = std::get_if<std::string>(&value);
  return text == nullptr || !text->empty();
}

}  // namespace

void PreviewRows::add(const std::vector<CellValue>& row) {
  std::size_t kept = row.size();
  while (kept > 0 && !holds_value(row[kept - 1])) --kept;
  for (std::size_t i = 0; i < kept; ++i) {
    if (i > 0) cells_ += ',';
    append_cell_json(cells_, row[i]);
  }
  ends_.push_back(cells_.size());
  widths_.push_back(kept);
  width_ = std::max(width_, kept);
}

void PreviewRows::append_json(std::string& out) const {
  out += '[';
  std::size_t start = 0;
  for (std::size_t r = 0; r < ends_.size(); ++r) {
    if (r > 0) out += ',';
    out += '[';
    out.append(cells_, start, ends_[r] - start);
    // For example, with width_ 3, a row of 1 cell gets ,"",""; a row of 0 cells starts its padding
    // without a comma.
    for (std::size_t i = widths_[r]; i < width_; ++i) out += i > 0 ? ",\"\"" : "\"\"";
    out += ']';
    start = ends_[r];
  }
  out += ']';
}

Status collect_preview_row(PreviewRows& state, std::string_view, const std::vector<CellValue>& row) {
  if (state.count() < PREVIEW_ROW_LIMIT) {
    state.add(row);
    return Status::ok();
  }
  // The 501st row gets this failure, and the 500 rows already held stay as they are.
  return Status::failure(std::string(reader_texts::kPreviewLimitReached));
}

}  // namespace qv
