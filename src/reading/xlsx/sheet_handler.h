// Turns the elements of a worksheet part into typed cells for a sink: shared
// strings resolved, dates told by their number format, rows and cells
// without a reference numbered on from the ones before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reading/xlsx/sheet_cell_values.h"
#include "reading/xlsx/sheet_scanner.h"
#include "reading/xlsx/xml_stream.h"

namespace qv {

// Where the reading of a sheet's rows stands, for carrying on after a piece.
struct SheetRowsPosition {
  bool row_seen = false;  // a piece without rows changes nothing
  std::uint32_t current_row = 0, last_row = 0, last_column = 0;
};

class SheetHandler : public XmlHandler {
 public:
  SheetHandler(std::string part, const SharedStrings& strings, const StylesTable& styles, SheetCellSink& sink)
      : part_(std::move(part)), strings_(strings), styles_(styles), sink_(sink) {}

  void start(std::string_view name, const XmlAttributes& attributes) override;
  void end(std::string_view name) override;
  void text(std::string_view data) override;

  // For a piece of the part read on its own: starts inside sheetData, between rows.
  void start_between_rows() { in_sheet_data_ = true; }
  // Inside sheetData, no row or cell open.
  bool between_rows() const { return in_sheet_data_ && !in_row_ && !in_cell_; }
  // Whether what the handler did since it started depended on what came
  // before (a row numbered on from an earlier one, a column format counted
  // against the sheet's limit), so that a piece read on its own is not
  // what reading the part in one go gives.
  bool relied_on_earlier_rows() const { return relied_on_earlier_rows_; }
  // Where this handler's rows stand.
  SheetRowsPosition position() const { return {row_seen_, current_row_, last_row_, last_column_}; }
  // Carries on after the rows a piece (read from between rows) went through.
  void continue_after(const SheetRowsPosition& piece) {
    if (!piece.row_seen) return;
    current_row_ = piece.current_row;
    last_row_ = piece.last_row;
    last_column_ = piece.last_column;
  }

 private:
  void start_row(const XmlAttributes& attributes);
  void start_cell(const XmlAttributes& attributes);
  void finish_cell();

  std::string part_;
  const SharedStrings& strings_;
  const StylesTable& styles_;
  SheetCellSink& sink_;
  bool in_sheet_data_ = false, in_row_ = false, in_cell_ = false;
  bool in_value_ = false, in_inline_ = false, in_inline_text_ = false;
  bool has_value_ = false, has_inline_ = false;
  bool row_seen_ = false, relied_on_earlier_rows_ = false;
  int phonetic_depth_ = 0;
  std::uint32_t current_row_ = 0, last_row_ = 0, last_column_ = 0;
  std::uint32_t column_styles_seen_ = 0;
  SheetCellType type_ = SheetCellType::Number;
  ScannedCell cell_;
  std::string value_text_, inline_text_, unescaped_;
};

}  // namespace qv
