// Streams one worksheet part and reports its cells in document order, typed
// (shared strings resolved, dates told by their number format). Nothing of
// the sheet is kept here: the sink decides what to hold.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"
#include "reading/workbook_cell.h"
#include "reading/xlsx/shared_strings.h"
#include "reading/xlsx/styles_table.h"
#include "reading/xlsx/used_range.h"
#include "reading/xlsx/zip_package.h"

namespace qv {

inline constexpr std::uint32_t kMaxSheetRows = 1048576;
inline constexpr std::uint32_t kMaxSheetColumns = 16384;

struct ScannedCell {
  std::uint32_t row = 0;     // 1-based
  std::uint32_t column = 0;  // 1-based
  std::optional<std::uint32_t> style;  // the cell's own format index
  // Empty when the cell holds no value. Texts are valid for the call only,
  // except shared strings (shared_index set), which live as long as the table.
  WorkbookCell value;
  std::optional<std::uint32_t> shared_index;
};

class PieceRecord;

class SheetCellSink {
 public:
  virtual ~SheetCellSink() = default;
  // Columns first..last (1-based) carry the format `xf` for cells without their own.
  virtual void column_style(std::uint32_t first, std::uint32_t last, std::uint32_t xf) = 0;
  // Row `row` carries the format `xf` for cells without their own.
  virtual void row_style(std::uint32_t row, std::uint32_t xf) = 0;
  virtual void cell(const ScannedCell& cell) = 0;
  // From this row on, cells matter to the sink only by where their values
  // sit: the scan may then hand such cells on as the smallest box holding
  // the ones with a value (values_within) instead of one by one. The row
  // may only move up as the scan goes on; no row (the default) when every
  // cell is wanted.
  virtual std::uint32_t cells_wanted_before_row() const { return UINT32_MAX; }
  virtual void values_within(const UsedRange& box) { (void)box; }
  // A record of one piece of the part, filled on a helper thread and taken
  // in order later (see sheet_pieces.h); null when the sink takes the
  // pieces' cells one by one as a parse in one go hands them out.
  virtual std::unique_ptr<PieceRecord> new_piece_record() { return nullptr; }
};

// The cells of one piece of a worksheet part, as a helper thread parsed it.
class PieceRecord : public SheetCellSink {
 public:
  // Empties the record for a new piece; cells from row `wanted_before_row`
  // on matter only by where their values sit (see cells_wanted_before_row).
  virtual void start(std::uint32_t wanted_before_row) = 0;
  virtual std::uint32_t wanted_before() const = 0;
  // Hands the piece's cells to the sink that made the record, as if the
  // sink had been given them itself.
  virtual void hand_on() = 0;
};

// Parses the worksheet part. Failures (malformed XML, a cell reference past
// the sheet's last row or column, a damaged or oversized part) mean the
// sheet cannot be read.
Status scan_sheet(const ZipPackage& package, const std::string& part, const SharedStrings& strings,
                  const StylesTable& styles, SheetCellSink& sink);

// Parses "B7" into 1-based (row, column); nullopt for anything else or past
// the sheet's limits. Inline: it runs for every cell.
inline std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_cell_reference(std::string_view reference) {
  std::size_t i = 0;
  std::uint32_t column = 0;
  while (i < reference.size() && i < 4) {
    char c = reference[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    ++i;
  }
  if (i == 0 || column > kMaxSheetColumns) return std::nullopt;
  std::uint32_t row = 0;
  const std::size_t digits_start = i;
  while (i < reference.size() && reference[i] >= '0' && reference[i] <= '9' && i - digits_start < 8) {
    row = row * 10 + static_cast<std::uint32_t>(reference[i] - '0');
    ++i;
  }
  if (i == digits_start || i != reference.size() || row < 1 || row > kMaxSheetRows) return std::nullopt;
  return std::make_pair(row, column);
}

}  // namespace qv
