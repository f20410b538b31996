// A piece of sheetData (whole rows, cut before a "<row" tag) read the two
// ways a helper thread can read it: by the tokenizer and the sheet handler,
// and by the rows' fast path. Each gives what it handed its sink as one text.
#pragma once

#include <string>
#include <string_view>

#include "reading/xlsx/fast_xml_scanner.h"
#include "reading/xlsx/sheet_handler.h"
#include "reading/xlsx/sheet_rows_fast_path.h"
#include "sheet_cell_recorder.h"

namespace qv::testing {

// Records cells before `box_from` one by one and the others only as the box
// of their values, as the pieces' record does.
class BoxingSheetCellRecorder : public SheetCellRecorder {
 public:
  explicit BoxingSheetCellRecorder(std::uint32_t box_from) : box_from_(box_from) {}
  std::uint32_t cells_wanted_before_row() const override { return box_from_; }
  void cell(const ScannedCell& cell) override {
    if (cell.row < box_from_) SheetCellRecorder::cell(cell);
    else if (cell.value.kind != WorkbookCellKind::Empty) box_.include(cell.row, cell.column);
  }
  void values_within(const UsedRange& within) override {
    if (within.empty) return;
    box_.include(within.first_row, within.first_column);
    box_.include(within.last_row, within.last_column);
  }
  // The trace, then the box.
  std::string with_box() const {
    if (box_.empty) return trace + "box none\n";
    return trace + "box " + std::to_string(box_.first_row) + "," + std::to_string(box_.first_column) + " " +
           std::to_string(box_.last_row) + "," + std::to_string(box_.last_column) + "\n";
  }

 private:
  std::uint32_t box_from_;
  UsedRange box_;
};

struct PieceRead {
  bool read = false;  // the result stands on its own
  std::string cells;
  std::string position;
};

inline std::string position_text(const SheetRowsPosition& p) {
  return std::to_string(p.row_seen) + " " + std::to_string(p.current_row) + " " + std::to_string(p.last_row) + " " +
         std::to_string(p.last_column);
}

// As a helper thread reads a piece with the tokenizer, from between two rows.
inline PieceRead read_piece_by_tokenizer(std::string_view piece, const SharedStrings& strings,
                                         const StylesTable& styles, std::uint32_t box_from) {
  BoxingSheetCellRecorder recorder(box_from);
  SheetHandler handler("sheet.xml", strings, styles, recorder);
  handler.start_between_rows();
  FastXmlScanner scanner("sheet.xml", handler);
  scanner.start_inside(2);
  const bool parsed = scanner.feed(piece.data(), piece.size());
  if (parsed) scanner.end_text();
  const bool read = parsed && scanner.between_tokens(2) && handler.between_rows() &&
                    !handler.relied_on_earlier_rows() && handler.failure.empty();
  return {read, recorder.with_box(), position_text(handler.position())};
}

inline PieceRead read_piece_fast(std::string_view piece, const SharedStrings& strings, const StylesTable& styles,
                                 std::uint32_t box_from) {
  BoxingSheetCellRecorder recorder(box_from);
  const auto position = read_sheet_rows_fast(piece, strings, styles, recorder);
  return {position.has_value(), recorder.with_box(), position_text(position.value_or(SheetRowsPosition{}))};
}

}  // namespace qv::testing
