// One worksheet of a source workbook, parsed for editing: where its used
// range lies, the value of a cell as text, and the edits the rewrite makes
// (typed values, cell formats, hidden columns). Cells are addressed from 1.
//
// Only the worksheet's beginning is parsed into a tree: everything up to the
// last row the page can reach (and the rows that shared formulas starting
// there reach). The rows after it are kept as text and written back as they
// are, so a worksheet of a million rows costs little more than its text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "core/result.h"
#include "xlsx/rewrite/xlsx_reference_moves.h"
#include "xlsx/rewrite/xlsx_worksheet_scan.h"

namespace qv::xlsx {

// An array formula changed in part: the cell edited ("A2") and the array's range ("A1:A3").
struct ArrayEditedInPart {
  std::string cell;
  std::string range;
};

class WorksheetEditor {
 public:
  // `page_rows` is the number of rows the page holds from the used range's
  // first row on. `shared_strings` must outlive the editor.
  static Result<std::unique_ptr<WorksheetEditor>> parse(std::string part_text,
                                                        const SharedStrings& shared_strings,
                                                        std::uint64_t page_rows);

  // The beginning of a worksheet too large to read whole (see
  // xlsx_worksheet_beginning.h): its cells compare with the page's as the
  // whole worksheet's would, given the whole worksheet's used range. Such an
  // editor is for comparing only; it must not be serialized.
  static Result<std::unique_ptr<WorksheetEditor>> parse_beginning(std::string beginning_text,
                                                                  const UsedRange& whole_range,
                                                                  const SharedStrings& shared_strings,
                                                                  std::uint64_t page_rows);
  bool holds_beginning_only() const { return beginning_only_; }

  const UsedRange& used_range() const { return used_range_; }
  // The cell's value as the workbook shows it: texts as they are, numbers in
  // their shortest plain form, TRUE/FALSE, error codes; "" for no value.
  std::string value_text(std::uint32_t row, std::uint32_t column) const;

  // True when `page_text` stands for another value than the cell's: texts
  // differ byte for byte, except that a boolean matches its name in any
  // letter case and a number matches any text of the same finite number.
  bool differs(std::uint32_t row, std::uint32_t column, std::string_view page_text) const;

  // Gives the cell the value `page_text` stands for (empty, boolean, error
  // code, finite number, else text) and drops its formula. A cell inside an
  // array formula's range takes the array's formula away too (the array's
  // cells keep their stored values), since a spreadsheet would otherwise
  // compute the whole array again over the edit; that stands only when every
  // cell of the array is given a value (array_edited_in_part tells).
  // Failure: the text is longer than a cell may hold.
  Status set_value(std::uint32_t row, std::uint32_t column, std::string_view page_text);
  // An array formula of more than one cell some of whose cells, not all,
  // set_value gave a value: a spreadsheet changes an array only as a whole.
  // The first such array, with the first of its cells given a value.
  std::optional<ArrayEditedInPart> array_edited_in_part() const;

  // True when set_value gave the cell its value (the page edited it).
  bool edited(std::uint32_t row, std::uint32_t column) const { return edited_.contains({row, column}); }

  // The attributes of the source row's element other than its position and
  // cell span (height, hidden, outline level, row format), as XML text with a
  // leading blank; "" for a row without any. Without `with_hidden`, no hidden flag.
  std::string row_attributes(std::uint32_t row, bool with_hidden = true) const;
  bool row_hidden(std::uint32_t row) const;
  // The numbers of the rows the worksheet holds, in order.
  std::vector<std::uint32_t> row_numbers() const;
  // The source row's element as XML text, moved to row `to_row` with its
  // cells: each cell's column as the columns of `sheet` moved (a cell of a
  // deleted column goes), each formula with its references moved (a shared
  // formula's cell gets its own text).
  std::string moved_row_xml(std::uint32_t row, std::uint32_t to_row, const ReferenceMoves& moves,
                            const std::string& sheet) const;
  // The same for a row a sort takes to `to_row`: each formula reads as a copy
  // of its cell there, and the row element takes `attributes` (XML text with
  // a leading blank, as row_attributes gives them) in place of its own.
  std::string sorted_row_xml(std::uint32_t row, std::uint32_t to_row, const std::string& attributes) const;
  // The cell's value as value_text gives it, also past the rows the page can reach.
  std::string stored_value_text(std::uint32_t row, std::uint32_t column) const;
  // The columns of the row's cells that hold a value or a formula, in order,
  // also past the rows the page can reach.
  std::vector<std::uint32_t> filled_columns(std::uint32_t row) const;
  // Moves the column entries (widths, hidden, formats) with their columns;
  // entries of deleted columns go, an entry spanning an inserted column
  // spans it too.
  void move_columns(const AxisMoves& columns);
  // After a column was inserted at `column`, the column entry that starts
  // right of it (the column pushed aside) spans it too: a spreadsheet forms
  // an inserted column as that one, width and hidden flag included.
  void form_inserted_column(std::uint32_t column);

  // The cell's format index as the loader shows it: the cell's own; for a
  // cell that does not exist, or one without a format of its own and without
  // a value, its row's format, else its column's, else 0.
  std::uint32_t format_index(std::uint32_t row, std::uint32_t column) const;
  void set_format_index(std::uint32_t row, std::uint32_t column, std::uint32_t index);

  // Hides these columns, splitting column entries that span several columns;
  // a column without an entry gets one of the default width, 8.38.
  void hide_columns(const std::vector<std::uint32_t>& columns);

  // Replaces all the worksheet's rows with `rows_xml` (row elements, their
  // names as element_name gives them) holding the cells `range` covers
  // (none when it is empty). Everything else of the worksheet stays.
  void replace_rows(std::string rows_xml, const UsedRange& range);

  // The worksheet's merged ranges as read ("A6:B6").
  std::vector<std::string> merged_ranges() const;

  // An element name of this worksheet's namespace prefix ("row", or "x:row").
  std::string element_name(std::string_view local) const { return name(local); }

  bool changed() const { return changed_; }
  std::string serialize() const;
  // The same text, built in the source text's own memory where the rows were
  // not replaced, so that a large worksheet is not held twice; the editor is
  // of no further use.
  std::string take_serialized();

 private:
  struct RowEntry {
    pugi::xml_node node;
    // The row's cells by column, filled when the row is first looked into.
    mutable std::optional<std::map<std::uint32_t, pugi::xml_node>> cells;
  };
  const std::map<std::uint32_t, pugi::xml_node>& cells_of(const RowEntry& row) const;
  // The row as it was read: from the tree, or parsed from the rows kept as text.
  const RowEntry* source_row(std::uint32_t row) const;
  // moved_row_xml, or with `sorted_attributes` sorted_row_xml.
  std::string row_xml(std::uint32_t row, std::uint32_t to_row, const ReferenceMoves& moves, const std::string& sheet,
                      const std::string* sorted_attributes) const;
  // The format of a position without a cell: its row's own, else its column's.
  std::uint32_t position_format(const RowEntry* row, std::uint32_t column) const;
  std::optional<std::string> formula_text(const pugi::xml_node& cell, std::uint32_t row, std::uint32_t column) const;
  std::string cell_value_text(const pugi::xml_node& cell) const;
  bool cell_differs(const pugi::xml_node& cell, std::string_view page_text) const;

  WorksheetEditor() = default;
  Status index();
  pugi::xml_node find_cell(std::uint32_t row, std::uint32_t column) const;
  pugi::xml_node cell_for_writing(std::uint32_t row, std::uint32_t column);
  void drop_formula(pugi::xml_node cell, std::uint32_t row, std::uint32_t column);
  void dissolve_array_over(std::uint32_t row, std::uint32_t column);
  void clear_value(pugi::xml_node cell);
  void extend_dimension(std::uint32_t row, std::uint32_t column);
  std::string name(std::string_view local) const { return prefix_ + std::string(local); }

  std::string source_text_;
  std::size_t tail_offset_ = 0;  // where the rows kept as text begin; the text's size when none are
  pugi::xml_node tail_marker_;   // last child of sheetData in the tree, standing for those rows
  std::size_t sheet_data_end_ = 0;
  std::optional<std::string> replaced_rows_;  // set by replace_rows
  // Where the merged ranges' element lies in the text after rows kept as
  // text, [first, second); none when it is not there.
  std::optional<std::pair<std::size_t, std::size_t>> text_merges() const;
  std::unique_ptr<pugi::xml_document> document_;
  const SharedStrings* shared_strings_ = nullptr;
  std::string prefix_;
  pugi::xml_node sheet_data_;
  std::map<std::uint32_t, RowEntry> rows_;
  // Column formats: the first and last column of each entry with a style, and the format.
  struct ColumnFormat {
    std::uint32_t first = 0, last = 0, format = 0;
  };
  std::vector<ColumnFormat> column_formats_;
  // The array formulas of the parsed rows: each one's range and first cell
  // (null once its formula went), found when a value is first set, and how
  // many of its cells were given a value, the first of them named.
  struct ArrayFormula {
    std::uint32_t first_row = 0, first_column = 0, last_row = 0, last_column = 0;
    pugi::xml_node cell;
    std::uint64_t cells_edited = 0;
    CellAddress first_edited;
  };
  std::optional<std::vector<ArrayFormula>> array_formulas_;
  std::set<std::pair<std::uint32_t, std::uint32_t>> edited_;  // (row, column) of the cells set_value gave a value
  // Rows kept as text: where each starts; the last one read is parsed here.
  std::map<std::uint32_t, std::size_t> tail_rows_;
  mutable std::unique_ptr<pugi::xml_document> tail_row_document_;
  mutable std::optional<std::pair<std::uint32_t, RowEntry>> tail_row_;
  // Shared formulas by group: the cell that holds the text, and the text.
  struct SharedMaster {
    std::uint32_t row = 0, column = 0;
    std::string text;
  };
  std::map<std::string, std::uint32_t> shared_master_rows_;
  mutable std::map<std::string, std::optional<SharedMaster>> shared_masters_;
  UsedRange used_range_;
  bool changed_ = false;
  bool beginning_only_ = false;
};

}  // namespace qv::xlsx
