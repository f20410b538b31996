#include "export/appended_source_rows.h"

#include <unordered_map>

#include "export/export_texts.h"
#include "export/page_cell_text.h"
#include "reading/cell_style.h"
#include "reading/read_source_rows.h"

namespace qv {
namespace {

// Stops the reading once the wanted sheet has ended; never reaches the caller.
constexpr std::string_view kSheetDone = "\x01appended rows: sheet done";

// The JSON objects of the styles seen so far, so each distinct style is
// converted once. Keyed by the reader's pointer and checked by value, since
// the reader may reuse an address for another style.
class StyleObjects {
 public:
  const nlohmann::json* object_for(const CellStyle* style) {
    if (style == nullptr) return nullptr;
    auto found = cache_.find(style);
    if (found != cache_.end() && found->second.style == *style) return &found->second.object;
    Entry& entry = cache_[style];
    entry.style = *style;
    entry.object = cell_style_json_value(*style);
    return &entry.object;
  }

 private:
  struct Entry {
    CellStyle style;
    nlohmann::json object;
  };
  std::unordered_map<const CellStyle*, Entry> cache_;
};

}  // namespace

AppendedSourceRows::AppendedSourceRows(std::optional<std::string> source_path, bool with_styles)
    : source_path_(std::move(source_path)), with_styles_(with_styles) {}

AppendedSourceRows AppendedSourceRows::for_counting(std::optional<std::string> source_path,
                                                    const ExportOptions& options) {
  AppendedSourceRows rows(std::move(source_path), false);
  rows.plain_texts_ = !options.skipDuplicates;
  return rows;
}

Status AppendedSourceRows::for_each(std::string_view sheet_name, const AppendedRowHandler& handler) const {
  if (!source_path_) return Status::ok();

  std::string current_sheet;
  bool started = false;
  bool seen_wanted = false;
  bool reached_appended = false;
  std::uint64_t index = 0;
  AppendedRow appended;
  StyleObjects style_objects;

  // Tracks the row's place in its sheet; true when the row is to be handed on.
  auto wanted = [&](std::string_view sheet) -> Result<bool> {
    if (!started || sheet != current_sheet) {
      if (seen_wanted) return Status::failure(std::string(kSheetDone));
      current_sheet.assign(sheet);
      started = true;
      index = 0;
    } else {
      ++index;
    }
    if (sheet != sheet_name) return false;
    seen_wanted = true;
    if (index >= kPageRowLimit) reached_appended = true;
    return index >= kPageRowLimit;
  };
  auto fill_cells = [&](const std::vector<CellValue>& row) {
    appended.source_row = index;
    appended.cells.resize(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) assign_page_cell_text(row[i], appended.cells[i]);
  };
  SourceReadOptions read_options;
  if (plain_texts_) {
    read_options.text_field = csv_field_to_json_string;
    read_options.workbook_cell = workbook_cell_to_json_string;
  }

  bool handler_failed = false;
  auto call_handler = [&]() -> Status {
    Status result = handler(appended);
    if (!result) handler_failed = true;
    return result;
  };

  Status status;
  if (with_styles_) {
    status = read_source_rows_with_styles(
        *source_path_, [&](std::string_view sheet, const std::vector<CellValue>& row,
                           const std::vector<const CellStyle*>& styles) -> Status {
          auto take = wanted(sheet);
          if (!take) return take.status();
          if (!take.value()) return Status::ok();
          fill_cells(row);
          appended.styles.clear();
          for (const CellStyle* style : styles) appended.styles.push_back(style_objects.object_for(style));
          return call_handler();
        },
        read_options);
  } else {
    status = read_source_rows(*source_path_, [&](std::string_view sheet, const std::vector<CellValue>& row) -> Status {
      auto take = wanted(sheet);
      if (!take) return take.status();
      if (!take.value()) return Status::ok();
      fill_cells(row);
      appended.styles.clear();
      return call_handler();
    }, read_options);
  }
  if (status || handler_failed) return status;
  if (status.message() == kSheetDone) return Status::ok();
  // A source that stops being readable before the rows past the page (a
  // malformed record, say) ended there for the loader too: the page holds all
  // of it. A source that cannot be read at all, or breaks off after the page's
  // rows, may hold rows the export would lose, so that is a failure.
  if (started && !reached_appended) return Status::ok();
  return Status::failure(export_texts::source_rows_unreadable(*source_path_, status.message()));
}

}  // namespace qv
