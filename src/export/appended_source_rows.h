// The source's rows past the page's. The page holds the first 500 rows of a
// sheet (the header and 499 data rows). For a sheet that the loader cut, its
// record says how many rows the loader held back (`rowsHeldBack`), which
// source column each page column came from (`sourceColumns`) and the grid's
// sorts (`sorts`); an export continues such a sheet with the source's further
// rows, shaped as the grid shows the sheet.
//
// AppendedSourceRows::read reads the source once for every cut sheet of an
// export, puts each further row's cells in the page's column order and, for
// a sorted sheet, the rows in the grid's order, and holds them (in memory up
// to a budget, then in an unnamed temporary file) so that the progress count
// and the writing replay the same rows without reading the source again:
//
//   auto appended = AppendedSourceRows::read(sheets, source_path, with_styles);
//   if (!appended) return appended.status();  // before any output is opened
//   count_export_rows(sheet, columns, options, appended.value());
//   for_each_export_row(sheet, columns, options, appended.value(), handler);
//
// for_each_export_row (export_row_source.h) gives a sheet's page rows and its
// appended rows as one stream in the grid's order (for a sorted sheet the
// appended rows merged into the page's rows), each appended row with its
// cells' styles in page-column positions. for_each() below gives the appended
// rows alone, in the same order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.h"
#include "core/result.h"
#include "export/appended_row_spool.h"

namespace qv {

// Rows of a sheet that the page holds when the loader cut it: source rows 0 to 499.
inline constexpr std::uint64_t kPageRowLimit = 500;

// The sheet name of every text source.
inline constexpr std::string_view kTextSourceSheetName = "Data";

struct AppendedRow {
  std::uint64_t source_row = 0;  // index in the source sheet; 500 or more
  // One cell per page column (the source's text as the page forms it; empty
  // for an inserted column), then the source's cells past the columns the
  // page received, in their order. A row shorter than the sheet's first row
  // has no cells past its own end (an inserted column's cell excepted).
  std::vector<std::string> cells;
  // With styles asked for: one CellStyle object per cell (null where a cell
  // has none, and for an inserted column); empty otherwise. The objects live
  // as long as the AppendedSourceRows.
  std::vector<const nlohmann::json*> styles;
  // For a sorted sheet, the row's combined key of the grid's sorts, the
  // latest first (append_sort_component, grid_sort.h).
  std::u16string sort_key;
};

using AppendedRowHandler = std::function<Status(AppendedRow& row)>;

class AppendedSourceRows {
 public:
  // Nothing to append.
  AppendedSourceRows() = default;
  AppendedSourceRows(AppendedSourceRows&&) noexcept = default;
  AppendedSourceRows& operator=(AppendedSourceRows&&) noexcept = default;

  // Reads `source_path` (exactly as the page sent it) once for every sheet of
  // `sheets` whose `rowsHeldBack` is above 0: exactly that many rows of the
  // source sheet of the same name, from row 500 on. No such sheet, or no
  // source: nothing is read and nothing appended. With `with_styles`, XLSX
  // rows carry their cells' styles.
  // Failures, each naming the file: it is gone or changed since "read_excel"
  // loaded it (or gives fewer rows than the loader counted), or the reader
  // fails on it ("Failed to read the rows after the first 500 from {}: {}").
  static Result<AppendedSourceRows> read(const std::vector<MultiSheetData>& sheets,
                                         const std::optional<std::string>& source_path, bool with_styles,
                                         std::size_t memory_budget = RowSpool::kDefaultMemoryBudget);

  // True when rows were read for the sheet named `sheet.name` (records are
  // told apart by name; the first cut record of a name shapes its rows).
  bool has_rows(const MultiSheetData& sheet) const { return sheet_numbers_.contains(sheet.name); }

  // Calls `handler` for each appended row of `sheet`, in the grid's order:
  // source order, or for a sorted sheet by the grid's sorts (the latest
  // sort's key first, then the earlier ones), rows of equal keys in source
  // order. The row is lent for the call;
  // the handler's first failure stops the replay and is returned.
  Status for_each(const MultiSheetData& sheet, const AppendedRowHandler& handler) const;

 private:
  std::unordered_map<std::string, std::size_t> sheet_numbers_;  // spool sheet by sheet name
  RowSpool spool_;
  std::deque<nlohmann::json> styles_;  // style number k is styles_[k - 1]
};

}  // namespace qv
