// The rows of a worksheet written anew as XML text (for a sheet whose rows or
// columns the page reshaped): each cell with its typed value and format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "xlsx/rewrite/xlsx_worksheet_editor.h"

namespace qv::xlsx {

class RowsXml {
 public:
  // Element names take the worksheet's namespace prefix.
  explicit RowsXml(const WorksheetEditor& worksheet);

  // Cells go between begin_row and end_row, left to right; rows top to
  // bottom. A row without cells is left out unless it has `attributes`
  // (WorksheetEditor::row_attributes).
  void begin_row(std::uint32_t row, const std::string& attributes = "");
  // An empty value of format 0 writes nothing.
  void add_cell(std::uint32_t column, const PageValue& value, std::uint32_t format);
  // A cell that keeps a source cell's stored value (`source.value_kept`),
  // with `formula` (none: no formula), an array formula over `array_range`
  // when that is given.
  void add_source_cell(std::uint32_t column, const SourceCell& source, std::uint32_t format,
                       const std::optional<std::string>& formula,
                       const std::optional<std::string>& array_range = std::nullopt);
  // A whole row element (WorksheetEditor::moved_row_xml), between rows.
  void add_row_xml(const std::string& row_xml) { text_ += row_xml; }
  void end_row();

  std::string take() { return std::move(text_); }

 private:
  // Opens the cell's start tag, after its row's when this is the row's first cell.
  void begin_cell(std::uint32_t column, std::uint32_t format);

  std::string row_name_, cell_name_, value_name_, formula_name_, inline_name_, text_name_;
  std::string text_;
  std::string row_start_;
  std::uint32_t row_ = 0;
  bool row_has_cells_ = false;
  bool row_has_attributes_ = false;
};

}  // namespace qv::xlsx
