// The rows of a source sheet past the page's first 500. The page only ever
// holds the first 500 rows of each sheet (the header and 499 data rows), so
// an export reads the rest again from the source file and writes them after
// the page's rows, through the same row selection and options.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.h"
#include "core/result.h"

namespace qv {

// Rows of a sheet that the page holds: source rows 0 to 499.
inline constexpr std::uint64_t kPageRowLimit = 500;

// The sheet name of every text source.
inline constexpr std::string_view kTextSourceSheetName = "Data";

struct AppendedRow {
  std::uint64_t source_row = 0;    // index in the source sheet; 500 or more
  std::vector<std::string> cells;  // every cell as the page forms its texts
  // One CellStyle object per cell for an XLSX source when styles were asked
  // for (null where a cell has none); empty otherwise. The objects belong to
  // the reading and stay valid for the handler call.
  std::vector<const nlohmann::json*> styles;
};

using AppendedRowHandler = std::function<Status(AppendedRow& row)>;

class AppendedSourceRows {
 public:
  // No source (or a path of a kind the reader does not take): nothing to append.
  AppendedSourceRows() = default;
  // `source_path` exactly as the page sent it.
  AppendedSourceRows(std::optional<std::string> source_path, bool with_styles);

  // For counting the rows that the selection keeps when it does not compare
  // rows (no skipDuplicates): cells then come as the source's plain texts,
  // which are blank exactly when the page's texts are, and cost less to make.
  static AppendedSourceRows for_counting(std::optional<std::string> source_path, const ExportOptions& options);

  bool has_source() const { return source_path_.has_value(); }

  // The rows of `sheet` past the page's, as the grid shows the sheet: none
  // unless the loader cut the sheet (`rowsHeldBack` above 0), then exactly
  // `rowsHeldBack` rows, each with its cells (and styles) put in the page's
  // column order (`sourceColumns`: an inserted column gets an empty cell, a
  // deleted one is left out; source columns past the header the loader sent
  // follow in their order). A source that gives fewer rows, or that is gone or
  // changed since "read_excel" loaded it, fails with a text naming the file.
  Status for_each(const MultiSheetData& sheet, const AppendedRowHandler& handler) const;

  // Calls `handler` for every row past the first 500 of the source sheet named
  // `sheet_name` exactly, top to bottom. A handler failure stops the reading
  // and is returned. A source that cannot be opened, or whose reading breaks
  // off past the page's rows, fails with the reader's text; one that breaks
  // off within the page's rows has nothing more to give (success).
  Status for_each(std::string_view sheet_name, const AppendedRowHandler& handler) const;

 private:
  // Reads the rows of `sheet_name` past the page's; `on_header` is told the
  // width of the sheet's first row, `handler` sees each further row.
  Status read_rows(std::string_view sheet_name, const std::function<void(std::size_t)>& on_header,
                   const AppendedRowHandler& handler) const;

  std::optional<std::string> source_path_;
  bool with_styles_ = false;
  bool plain_texts_ = false;
};

}  // namespace qv
