// One worksheet of a source workbook, parsed for editing: where its used
// range lies, the value of a cell as text, and the edits the rewrite makes
// (typed values, cell formats, hidden columns). Cells are addressed from 1.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "core/result.h"

namespace qv::xlsx {

// The smallest rectangle holding every cell with a value (0 x 0 when none).
struct UsedRange {
  std::uint32_t first_row = 1;
  std::uint32_t first_column = 1;
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
};

class WorksheetEditor {
 public:
  // `shared_strings` must outlive the editor.
  static Result<std::unique_ptr<WorksheetEditor>> parse(std::string_view part_text,
                                                        const std::vector<std::string>& shared_strings);

  const UsedRange& used_range() const { return used_range_; }

  // The cell's value as the workbook shows it: texts as they are, numbers in
  // their shortest plain form, TRUE/FALSE, error codes; "" for no value.
  std::string value_text(std::uint32_t row, std::uint32_t column) const;

  // True when `page_text` stands for another value than the cell's: texts
  // differ byte for byte, except that a boolean matches its name in any
  // letter case and a number matches any text of the same finite number.
  bool differs(std::uint32_t row, std::uint32_t column, std::string_view page_text) const;

  // Gives the cell the value `page_text` stands for (empty, boolean, error
  // code, finite number, else text) and drops its formula. Failure: the text
  // is longer than a cell may hold.
  Status set_value(std::uint32_t row, std::uint32_t column, std::string_view page_text);

  // The cell's format index (0 when it has none or does not exist).
  std::uint32_t format_index(std::uint32_t row, std::uint32_t column) const;
  void set_format_index(std::uint32_t row, std::uint32_t column, std::uint32_t index);

  // Hides these columns, splitting column entries that span several columns;
  // a column without an entry gets one of the default width, 8.38.
  void hide_columns(const std::vector<std::uint32_t>& columns);

  bool changed() const { return changed_; }
  std::string serialize() const;

 private:
  struct RowEntry {
    pugi::xml_node node;
    // The row's cells by column, filled when the row is first looked into.
    mutable std::optional<std::map<std::uint32_t, pugi::xml_node>> cells;
  };
  const std::map<std::uint32_t, pugi::xml_node>& cells_of(const RowEntry& row) const;

  WorksheetEditor() = default;
  Status index(const std::vector<std::string>& shared_strings);
  pugi::xml_node find_cell(std::uint32_t row, std::uint32_t column) const;
  pugi::xml_node cell_for_writing(std::uint32_t row, std::uint32_t column);
  void drop_formula(pugi::xml_node cell, std::uint32_t row, std::uint32_t column);
  void clear_value(pugi::xml_node cell);
  void extend_dimension(std::uint32_t row, std::uint32_t column);
  std::string name(std::string_view local) const { return prefix_ + std::string(local); }

  std::unique_ptr<pugi::xml_document> document_;
  const std::vector<std::string>* shared_strings_ = nullptr;
  std::string prefix_;
  pugi::xml_node sheet_data_;
  std::map<std::uint32_t, RowEntry> rows_;
  UsedRange used_range_;
  bool changed_ = false;
};

}  // namespace qv::xlsx
