#include "export/appended_source_rows.h"

#include <unordered_map>

#include "export/export_texts.h"
#include "export/page_cell_text.h"
#include "reading/loaded_sources.h"
#include "reading/cell_style.h"
#include "reading/read_source_rows.h"
#include "reading/reader_texts.h"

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

// Puts a source row's cells (and styles) in the page's column order: page
// column j takes source column `columns[j]` (empty for an inserted column or
// one the row does not reach); source columns past the sent header and past
// every mapped column follow in their order. Cells a short row does not reach
// are not added at its end, as the page would not have them either.
void map_source_columns(const SourcePositions& columns, std::size_t header_width, const AppendedRow& row,
                        AppendedRow& out) {
  out.cells.clear();
  out.styles.clear();
  const bool styled = !row.styles.empty();
  std::size_t kept = 0;  // cells up to the last one the row really has
  std::size_t following = header_width;
  for (const auto& source : columns) {
    if (source && *source + 1 > following) following = *source + 1;
    if (source && *source < row.cells.size()) {
      out.cells.push_back(row.cells[*source]);
      if (styled) out.styles.push_back(*source < row.styles.size() ? row.styles[*source] : nullptr);
      kept = out.cells.size();
    } else {
      out.cells.emplace_back();
      if (styled) out.styles.push_back(nullptr);
      if (!source) kept = out.cells.size();
    }
  }
  out.cells.resize(kept);
  if (styled) out.styles.resize(kept);
  for (std::size_t k = following; k < row.cells.size(); ++k) {
    out.cells.push_back(row.cells[k]);
    if (styled) out.styles.push_back(k < row.styles.size() ? row.styles[k] : nullptr);
  }
}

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
  return read_rows(sheet_name, [](std::size_t) {}, handler);
}

Status AppendedSourceRows::for_each(const MultiSheetData& sheet, const AppendedRowHandler& handler) const {
  if (!source_path_ || sheet.rowsHeldBack == 0) return Status::ok();
  if (Status same = check_loaded_source(*source_path_); !same) return same;

  std::size_t header_width = 0;
  std::uint64_t delivered = 0;
  AppendedRow mapped;
  Status status = read_rows(sheet.name, [&](std::size_t width) { header_width = width; }, [&](AppendedRow& row) -> Status {
    if (sheet.sourceColumns) {
      map_source_columns(*sheet.sourceColumns, header_width, row, mapped);
      std::swap(row.cells, mapped.cells);
      std::swap(row.styles, mapped.styles);
    }
    if (Status handled = handler(row); !handled) return handled;
    if (++delivered == sheet.rowsHeldBack) return Status::failure(std::string(kSheetDone));
    return Status::ok();
  });
  if (!status && status.message() == kSheetDone) return Status::ok();
  if (!status) return status;
  // The source ended before the rows the loader counted: not the file loaded.
  return Status::failure(reader_texts::loaded_source_changed(*source_path_));
}

Status AppendedSourceRows::read_rows(std::string_view sheet_name, const std::function<void(std::size_t)>& on_header,
                                     const AppendedRowHandler& handler) const {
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
          if (index == 0 && sheet == sheet_name) on_header(row.size());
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
      if (index == 0 && sheet == sheet_name) on_header(row.size());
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
