// One worksheet of a source workbook, parsed for editing: where its used
// range lies, the value of a cell as text, and the edits the rewrite makes
// (typed values, cell formats, hidden columns). Cells are addressed from 1.
//
// Only the rows an edit can reach are parsed into trees (and the
// worksheet's beginning up to its rows): the page's rows, and the rows that
// shared formulas starting there reach. Every other row is kept as text,
// found by where it starts, parsed alone for a moment when it is looked
// into, and written back as it is; so a worksheet of a million rows costs
// little more than its text, wherever the page's rows lie in it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "core/result.h"
#include "xlsx/rewrite/xlsx_reference_moves.h"
#include "xlsx/rewrite/xlsx_row_text.h"
#include "xlsx/rewrite/xlsx_worksheet_scan.h"
#include "xlsx/rewrite/xlsx_xml_part.h"

namespace qv::xlsx {

// An array formula changed in part: the cell edited ("A2") and the array's range ("A1:A3").
struct ArrayEditedInPart {
  std::string cell;
  std::string range;
};

// A worksheet's rows written anew (moved): their elements one after another,
// each starting where `starts` tells, holding the cells of `used_range`.
struct MovedRows {
  std::string text;
  std::vector<RowStart> starts;
  UsedRange used_range;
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

  // A worksheet whose rows were written anew: `rowless_text` is the
  // worksheet without rows (as rowless_text gives it), `rows` its rows. No
  // row is held as a tree until hold_rows; the editor counts as changed.
  static Result<std::unique_ptr<WorksheetEditor>> from_moved_rows(std::string_view rowless_text, MovedRows rows,
                                                                  const SharedStrings& shared_strings);
  // Parses these rows (ascending), for editing, into trees; only for an
  // editor that holds none yet.
  Status hold_rows(const std::vector<std::uint32_t>& rows);
  // How many bytes of text the rows take.
  std::size_t rows_bytes() const { return rows_end_ - (rest_in_text_ ? head_end_ : 0); }
  // The worksheet as read without its rows: everything before them and from
  // the end of sheetData on, as stored.
  std::string rowless_text() const;
  // The text of a row as read (its element and what follows it up to the
  // next row); "" for a row the worksheet does not hold.
  std::string_view row_text(std::uint32_t row) const;
  // The text of the shared formula group `group` and its cell; none when no
  // cell of the group holds one. Safe to call from several threads at once.
  std::optional<SharedFormulaText> shared_formula(const std::string& group) const;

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
  // The cell's value as value_text gives it, also past the rows the page
  // can reach. Safe to call from several threads at once.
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

  // Sets the used range the dimension element states ("A1" when it is empty).
  void set_dimension(const UsedRange& range);

  // The worksheet's merged ranges as read ("A6:B6").
  std::vector<std::string> merged_ranges() const;

  // An element name of this worksheet's namespace prefix ("row", or "x:row").
  std::string element_name(std::string_view local) const { return name(local); }

  bool changed() const { return changed_; }
  std::string serialize() const;
  // The same text, built in the text's own memory where the rows held as
  // trees lie near its beginning, so that a large worksheet is not held
  // twice; the editor is of no further use.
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
  // The format of a position without a cell: its row's own, else its column's.
  std::uint32_t position_format(const RowEntry* row, std::uint32_t column) const;
  std::optional<std::string> formula_text(const pugi::xml_node& cell, std::uint32_t row, std::uint32_t column) const;
  // The value of a cell element written as text.
  std::string cell_text_value(std::string_view cell_text) const;
  std::string cell_value_text(const pugi::xml_node& cell) const;
  // The same for a cell of type `type` ("n" for none) whose value element
  // holds `stored` (read), the shared string's number being `shared_index`.
  std::string stored_value_text(std::string_view type, std::string_view stored, std::uint32_t shared_index) const;
  bool cell_differs(const pugi::xml_node& cell, std::string_view page_text) const;

  WorksheetEditor() = default;
  Status index(const std::vector<std::size_t>& held);
  pugi::xml_node find_cell(std::uint32_t row, std::uint32_t column) const;
  pugi::xml_node cell_for_writing(std::uint32_t row, std::uint32_t column);
  void drop_formula(pugi::xml_node cell, std::uint32_t row, std::uint32_t column);
  void dissolve_array_over(std::uint32_t row, std::uint32_t column);
  void clear_value(pugi::xml_node cell);
  void extend_dimension(std::uint32_t row, std::uint32_t column);
  std::string name(std::string_view local) const { return prefix_ + std::string(local); }

  // Parses the head (everything before the rows) and the rows `held` (by
  // their indices in row_starts_, ascending).
  Status build(const std::string& root_name, const std::string& sheet_data_name,
               const std::vector<std::size_t>& held);
  std::string_view head_text() const;
  std::string_view tail_text() const;
  std::string_view row_slice(std::size_t index) const;
  // The index in row_starts_ of the row; none when the text holds no such row.
  std::optional<std::size_t> row_index(std::uint32_t row) const;
  // The held rows as XML text, in order.
  using HeldRowsText = std::vector<std::pair<std::uint32_t, std::string>>;
  HeldRowsText held_rows_text() const;
  // How long the rows of row_starts_[0, end) and every held row are, and
  // those rows appended, in order.
  std::size_t rows_text_size(std::size_t end, const HeldRowsText& held) const;
  void append_rows(std::string& out, std::size_t end, const HeldRowsText& held) const;
  std::string serialized_head() const;

  // The text that holds the rows: the whole part as read, or, after a move,
  // the rows alone with the rest of the worksheet in head_ and tail_.
  std::string text_;
  bool rest_in_text_ = true;
  std::size_t head_end_ = 0;       // where the first row starts in text_ (as read)
  std::size_t rows_end_ = 0;       // where the last row's text ends in text_
  std::string head_, tail_;        // after a move: the worksheet before its rows, and from sheetData's end on
  std::vector<RowStart> row_starts_;  // every row of text_, in order
  XmlDocument document_;           // the head, closed after sheetData
  pugi::xml_node rows_marker_;     // in sheetData of document_: where the rows go
  XmlDocument rows_document_;      // the rows held as trees, in order, under one element
  pugi::xml_node rows_root_;
  std::string root_name_, sheet_data_name_;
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
  // The last row kept as text that was looked into, parsed here; a cell
  // looked into alone, here.
  mutable XmlDocument tail_row_document_;
  mutable std::optional<std::pair<std::uint32_t, RowEntry>> tail_row_;
  mutable pugi::xml_document cell_document_;
  // Shared formulas by group: the row of the cell that holds the text; the
  // text and its cell, once looked for.
  std::map<std::string, std::uint32_t> shared_master_rows_;
  mutable std::map<std::string, std::optional<SharedFormulaText>> shared_masters_;
  mutable std::mutex shared_masters_mutex_;
  // Held by stored_value_text while it parses a row or cell.
  mutable std::mutex parsed_mutex_;
  UsedRange used_range_;
  bool changed_ = false;
  bool beginning_only_ = false;
};

}  // namespace qv::xlsx
