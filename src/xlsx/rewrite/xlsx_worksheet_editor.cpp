/*
 * Edits one worksheet part while parsing as little of its text as it can. The head (the text
 * before the first row) is parsed into one tree, closed by added tags, with a comment marking
 * where the rows go. The held rows are parsed into a second tree keyed by row number: by default
 * the rows the page can reach, widened over shared-formula groups. Every other row stays as a
 * slice of the text, found through `row_starts_`, and is parsed alone when it is read. Edits
 * change the trees and set `changed_`. Serializing writes the head, then the rows in order (held
 * rows in place of their text), then the tail as it was read.
 */
#include "xlsx/rewrite/xlsx_worksheet_editor.h"

#include <algorithm>
#include <array>

#include "xlsx/xlsx_cell_address.h"
#include "xlsx/xlsx_cell_text.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_number_text.h"
#include "xlsx/rewrite/xlsx_xml_part.h"
#include "xlsx/rewrite/xlsx_xml_text_edit.h"
#include "reading/decimal_number.h"
#include "reading/xlsx/ooxml_text.h"

namespace qv::xlsx {

namespace {

// A page text in any letter case that matches one of these codes is stored as an error value.
constexpr std::array<std::string_view, 8> kErrorCodes = {"#DIV/0!", "#NAME?", "#N/A",  "#NUM!",
                                                          "#VALUE!", "#REF!",  "#NULL!", "#DATA!"};

// Only a to z are changed; all other bytes are kept as they are.
std::string upper_ascii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string_view type_of(const pugi::xml_node& cell) {
  const char* type = cell.attribute("t").value();
  // A missing or empty t attribute means a number cell.
  return *type ? std::string_view(type) : std::string_view("n");
}

// The text of an inline string, its runs joined and "_xHHHH_" escapes decoded.
std::string inline_text(const pugi::xml_node& cell) {
  std::string text;
  // The plain t children and the t of each run are joined in document order; children of any other
  // kind add nothing.
  for (const pugi::xml_node part : child_named(cell, "is").children()) {
    if (local_name(part) == "t") {
      append_unescaped_ooxml_text(text, part.child_value());
    } else if (local_name(part) == "r") {
      append_unescaped_ooxml_text(text, child_named(part, "t").child_value());
    }
  }
  return text;
}



// Cells without a position follow the one before them: each gets its address.
void number_cells(pugi::xml_node row, std::uint32_t row_number) {
  // For example, in row 3 the cells "B3", unnamed, unnamed get the addresses C3 and D3. An unnamed
  // first cell becomes column A.
  std::uint32_t previous_column = 0;
  for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
    if (cell.type() != pugi::node_element || local_name(cell) != "c") continue;
    if (const auto address = parse_cell_address(cell.attribute("r").value())) {
      previous_column = address->column;
    } else {
      previous_column += 1;
      set_attribute(cell, "r", cell_address_text({row_number, previous_column}));
    }
  }
}

// Where sheetData's end tag starts in `text`, given where the scan found it
// (`at`: its end tag, or, when it is empty, its tag or just past it). An empty <sheetData/> is
// given an end tag here, so that what follows it can be kept apart. None when
// the tag cannot be found there.
std::optional<std::size_t> end_tag_of_sheet_data(std::string& text, std::size_t at, const std::string& name) {
  // `at` already points at the end tag, so it is used as it is.
  if (text.compare(at, 2, "</") == 0) return at;
  // The scan may give the place just past an empty element's tag.
  const std::size_t tag = text.compare(at, 1 + name.size(), "<" + name) == 0 ? at : text.rfind("<" + name, at);
  if (tag == std::string::npos) return std::nullopt;
  const std::size_t past = tag_end(text, tag);
  // Only a self-closing tag is accepted. "<sheetData/>" becomes "<sheetData></sheetData>", and the
  // position returned is where its "</" now starts.
  if (past == std::string_view::npos || text[past - 2] != '/') return std::nullopt;
  text.replace(past - 2, 2, "></" + name + ">");
  return past - 1;
}

// Visits a worksheet's rows in order: the rows [0, end) of the text, each
// in place of which a held row of the same number (from `held`, pairs of
// row number and row ascending) stands where there is one, with the held
// rows that no text row matches among them, and the held rows past them last.
template <typename Held, typename OnHeld, typename OnText>
void for_each_row_in_order(const std::vector<RowStart>& starts, std::size_t end, const Held& held, OnHeld on_held,
                           OnText on_text) {
  // Both lists must be ascending. With text rows 1, 3, 5 and held rows {2, 3}, the visits are text
  // 1, held 2, held 3 (in place of text 3), then text 5.
  auto next = held.begin();
  for (std::size_t i = 0; i < end; ++i) {
    for (; next != held.end() && next->first < starts[i].row; ++next) on_held(*next);
    if (next != held.end() && next->first == starts[i].row) {
      on_held(*next);
      ++next;
      continue;
    }
    on_text(i);
  }
  // Held rows past the text rows visited come last, including any that match text rows at or after
  // `end`.
  for (; next != held.end(); ++next) on_held(*next);
}

}  // namespace

Result<std::unique_ptr<WorksheetEditor>> WorksheetEditor::parse(std::string part_text,
                                                                const SharedStrings& shared_strings,
                                                                std::uint64_t page_rows) {
  using Parsed = Result<std::unique_ptr<WorksheetEditor>>;
  auto scan = scan_worksheet(part_text, shared_strings);
  if (!scan) return Parsed::failure(scan.message());
  std::unique_ptr<WorksheetEditor> editor(new WorksheetEditor());
  editor->used_range_ = scan.value().used_range;
  editor->shared_strings_ = &shared_strings;

  // The last row an edit can reach, and the rows of shared formulas whose
  // text lies up to there (editing such a cell rewrites the whole group).
  const std::uint64_t first_row = editor->used_range_.empty ? 1 : editor->used_range_.first_row;
  // Zero page rows holds no row at all. With the used range starting at row 4 and 10 page rows,
  // rows up to 13 are held.
  std::uint64_t last_row = page_rows == 0 ? 0 : first_row + page_rows - 1;
  // A group whose first row is held but which reaches further widens the held rows. This repeats,
  // because the widened reach may take in another group's first row: with a reach of 13, a group
  // over rows 12 to 20 widens it to 20, and a group over 18 to 30 then widens it to 30.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& reach : scan.value().shared_formulas) {
      if (reach.master_row <= last_row && reach.last_row > last_row) last_row = reach.last_row, grew = true;
    }
  }
  // Every group's first row is recorded, not only those of held groups, since shared_formula may
  // look up any of them.
  for (const auto& reach : scan.value().shared_formulas) {
    editor->shared_master_rows_.emplace(reach.group, reach.master_row);
  }
  editor->rows_end_ = scan.value().sheet_data_end;
  // An empty <sheetData/> is given an end tag, so that the rows' place lies
  // between its tags.
  if (scan.value().rows.empty() && !scan.value().sheet_data_name.empty()) {
    // When no end tag can be made, the rows end stays where the scan found it.
    if (const auto end = end_tag_of_sheet_data(part_text, editor->rows_end_, scan.value().sheet_data_name)) {
      editor->rows_end_ = *end;
    }
  }
  editor->row_starts_ = std::move(scan.value().rows);
  // With no rows, the head runs up to the rows' end: the place inside sheetData.
  editor->head_end_ = editor->row_starts_.empty() ? editor->rows_end_ : editor->row_starts_.front().offset;
  editor->text_ = std::move(part_text);
  std::vector<std::size_t> held;
  // The rows are ascending, so the loop stops at the first row past `last_row`.
  for (std::size_t i = 0; i < editor->row_starts_.size() && editor->row_starts_[i].row <= last_row; ++i) held.push_back(i);
  if (Status built = editor->build(scan.value().root_name, scan.value().sheet_data_name, held); !built) {
    return Parsed::failure(built.message());
  }
  return editor;
}

Result<std::unique_ptr<WorksheetEditor>> WorksheetEditor::from_moved_rows(std::string_view rowless_text, MovedRows rows,
                                                                          const SharedStrings& shared_strings) {
  using Parsed = Result<std::unique_ptr<WorksheetEditor>>;
  // The rowless text is parsed with no rows held, only to take its head, tail and element names.
  auto rowless = parse(std::string(rowless_text), shared_strings, 0);
  if (!rowless) return rowless;
  std::unique_ptr<WorksheetEditor> editor(new WorksheetEditor());
  editor->shared_strings_ = &shared_strings;
  editor->used_range_ = rows.used_range;
  const WorksheetEditor& parts = *rowless.value();
  editor->head_ = std::string(parts.head_text());
  editor->tail_ = std::string(parts.tail_text());
  // `text_` now holds only the moved rows, so the head and tail are kept apart in `head_` and
  // `tail_`.
  editor->rest_in_text_ = false;
  editor->rows_end_ = rows.text.size();
  editor->text_ = std::move(rows.text);
  editor->row_starts_ = std::move(rows.starts);
  if (Status built = editor->build(parts.root_name_, parts.sheet_data_name_, {}); !built) {
    return Parsed::failure(built.message());
  }
  // No rows are held, and the editor counts as changed, since its rows differ from the stored
  // part.
  editor->changed_ = true;
  return editor;
}

Status WorksheetEditor::build(const std::string& root_name, const std::string& sheet_data_name,
                              const std::vector<std::size_t>& held) {
  root_name_ = root_name;
  sheet_data_name_ = sheet_data_name;
  // The head closed after sheetData, so that it parses alone; the rows go
  // where the marker stands.
  const std::string_view head = head_text();
  std::string head_xml;
  head_xml.reserve(head.size() + 64);
  head_xml.append(head);
  // The added end tags make the head well-formed; they are cut off again in serialized_head.
  head_xml += "</" + sheet_data_name + "></" + root_name + ">";
  auto document = parse_xml_part(head_xml);
  if (!document) return document.status();
  document_ = document.take();
  const pugi::xml_node root = document_->document_element();
  // Only the local name is checked, so a prefixed root element is accepted.
  if (local_name(root) != "worksheet") return Status::failure("not a worksheet");
  // The root's prefix is kept, so that elements added later get it through name().
  prefix_ = prefix_of(root);
  sheet_data_ = child_named(root, "sheetData");
  if (!sheet_data_) return Status::failure("worksheet without sheetData");
  // The empty comment marks where the rows are written; serialized_head cuts the head text at it.
  rows_marker_ = sheet_data_.append_child(pugi::node_comment);
  for (const pugi::xml_node column : child_named(root, "cols").children()) {
    // Only col entries with a style and a valid min to max span give column formats.
    // position_format uses the first entry that covers a column.
    if (column.type() != pugi::node_element || local_name(column) != "col" || !column.attribute("style")) continue;
    const std::uint32_t first = column.attribute("min").as_uint(0), last = column.attribute("max").as_uint(0);
    if (first >= 1 && first <= last) column_formats_.push_back({first, last, column.attribute("style").as_uint(0)});
  }
  return index(held);
}

Status WorksheetEditor::index(const std::vector<std::size_t>& held) {
  // The held row slices are contiguous text, including what lies between rows, and are wrapped in
  // one sheetData element so that they parse together.
  std::string rows_xml = "<" + sheet_data_name_ + ">";
  for (const std::size_t i : held) rows_xml.append(row_slice(i));
  rows_xml += "</" + sheet_data_name_ + ">";
  auto document = parse_xml_part(rows_xml);
  if (!document) return document.status();
  rows_document_ = document.take();
  rows_root_ = rows_document_->document_element();
  // The rows parsed are those held, in order: each takes the number the
  // worksheet gave it (rows and cells without a position follow the one
  // before them).
  std::size_t k = 0;
  for (pugi::xml_node row = rows_root_.first_child(); row; row = row.next_sibling()) {
    if (row.type() != pugi::node_element || local_name(row) != "row") continue;
    // More row elements than held indices means a slice held more than one row.
    if (k >= held.size()) return Status::failure("rows out of order");
    const std::uint32_t row_number = row_starts_[held[k++]].row;
    // Each row's r is rewritten from the scan's number, so rows stored without r get one here.
    set_attribute(row, "r", std::to_string(row_number));
    // A row's cell map is built on first use (see cells_of).
    rows_.emplace(row_number, RowEntry{row, std::nullopt});
    number_cells(row, row_number);
  }
  if (k != held.size()) return Status::failure("rows out of order");
  return Status::ok();
}

Status WorksheetEditor::hold_rows(const std::vector<std::uint32_t>& rows) {
  if (!rows_.empty()) return Status::failure("rows held already");
  std::vector<std::size_t> held;
  for (const std::uint32_t row : rows) {
    // Rows missing from the text or not in ascending order are dropped. With rows {5, 3, 7}, all
    // of them in the text, only 5 and 7 are held.
    if (const auto index = row_index(row); index && (held.empty() || held.back() < *index)) held.push_back(*index);
  }
  return index(held);
}

std::string_view WorksheetEditor::head_text() const {
  // The head and tail come from `text_`, except for an editor built from moved rows, which keeps
  // them apart.
  return rest_in_text_ ? std::string_view(text_).substr(0, head_end_) : std::string_view(head_);
}

std::string_view WorksheetEditor::tail_text() const {
  return rest_in_text_ ? std::string_view(text_).substr(rows_end_) : std::string_view(tail_);
}

std::string_view WorksheetEditor::row_slice(std::size_t index) const {
  const std::size_t start = row_starts_[index].offset;
  // A row's slice runs up to the next row's start, or to the rows' end for the last row, so it
  // includes what lies between rows.
  const std::size_t end = index + 1 < row_starts_.size() ? row_starts_[index + 1].offset : rows_end_;
  return std::string_view(text_).substr(start, end - start);
}

std::optional<std::size_t> WorksheetEditor::row_index(std::uint32_t row) const {
  // Binary search: `row_starts_` must be ascending by row number.
  const auto found = std::lower_bound(row_starts_.begin(), row_starts_.end(), row,
                                      [](const RowStart& start, std::uint32_t number) { return start.row < number; });
  if (found == row_starts_.end() || found->row != row) return std::nullopt;
  return static_cast<std::size_t>(found - row_starts_.begin());
}

std::string_view WorksheetEditor::row_text(std::uint32_t row) const {
  const auto index = row_index(row);
  // A row with no text gives an empty view.
  return index ? row_slice(*index) : std::string_view();
}

std::string WorksheetEditor::rowless_text() const {
  std::string text(head_text());
  text.append(tail_text());
  return text;
}

const std::map<std::uint32_t, pugi::xml_node>& WorksheetEditor::cells_of(const RowEntry& row) const {
  // The map is built once per row and kept. Cells whose r cannot be parsed are left out, and of
  // two cells with one column the first is kept.
  if (!row.cells) {
    row.cells.emplace();
    for (pugi::xml_node cell = row.node.first_child(); cell; cell = cell.next_sibling()) {
      if (cell.type() != pugi::node_element || local_name(cell) != "c") continue;
      if (const auto address = parse_cell_address(cell.attribute("r").value())) row.cells->emplace(address->column, cell);
    }
  }
  return *row.cells;
}

pugi::xml_node WorksheetEditor::find_cell(std::uint32_t row, std::uint32_t column) const {
  const auto found_row = rows_.find(row);
  // Only held rows are searched; a cell in a row kept as text is not found here.
  if (found_row == rows_.end()) return {};
  const auto& cells = cells_of(found_row->second);
  const auto found = cells.find(column);
  return found == cells.end() ? pugi::xml_node() : found->second;
}

pugi::xml_node WorksheetEditor::cell_for_writing(std::uint32_t row, std::uint32_t column) {
  // The editor counts as changed even when the cell already exists.
  changed_ = true;
  auto found_row = rows_.find(row);
  if (found_row == rows_.end()) {
    // A new row goes before the next higher held row, so the held rows stay ascending. Text rows
    // are merged in only when serializing.
    const auto next = rows_.upper_bound(row);
    const std::string row_name = name("row");
    pugi::xml_node node = next != rows_.end() ? rows_root_.insert_child_before(row_name.c_str(), next->second.node)
                                              : rows_root_.append_child(row_name.c_str());
    node.append_attribute("r").set_value(row);
    // A new row has no cells, so its map starts empty instead of unbuilt.
    found_row = rows_.emplace(row, RowEntry{node, std::map<std::uint32_t, pugi::xml_node>{}}).first;
  }
  RowEntry& entry = found_row->second;
  cells_of(entry);
  if (const auto found = entry.cells->find(column); found != entry.cells->end()) return found->second;

  // The spans hint of the row may no longer cover its cells.
  entry.node.remove_attribute("spans");
  // The new cell goes before the next higher column, so the row's cells stay ascending.
  const auto next = entry.cells->upper_bound(column);
  const std::string cell_name = name("c");
  pugi::xml_node cell = next == entry.cells->end() ? entry.node.append_child(cell_name.c_str())
                                                   : entry.node.insert_child_before(cell_name.c_str(), next->second);
  cell.append_attribute("r").set_value(cell_address_text({row, column}).c_str());
  // A new cell takes the format its position shows: its row's own, else its column's.
  if (const std::uint32_t format = position_format(&entry, column); format != 0) {
    cell.append_attribute("s").set_value(format);
  }
  entry.cells->emplace(column, cell);
  // The dimension is widened to cover the new cell.
  extend_dimension(row, column);
  return cell;
}

std::string WorksheetEditor::value_text(std::uint32_t row, std::uint32_t column) const {
  const pugi::xml_node cell = find_cell(row, column);
  // Cells in rows that are not held read as empty.
  return cell ? cell_value_text(cell) : std::string();
}

std::string WorksheetEditor::cell_value_text(const pugi::xml_node& cell) const {
  // As the loader reads the cell (reading/xlsx/sheet_cell_values.h), so that
  // a cell the page left alone never differs from its text.
  const std::string_view type = type_of(cell);
  const bool text_type = type == "inlineStr" || type == "str";
  // A text cell's inline string, where it has one; else its value (an
  // inline string cell with a formula may hold its result there).
  if (text_type && child_named(cell, "is")) return inline_text(cell);
  const pugi::xml_node value = child_named(cell, "v");
  if (!value) return "";
  // A v that is not an unsigned number gives UINT32_MAX as the shared index.
  return stored_value_text(type, value.child_value(), value.text().as_uint(UINT32_MAX));
}

std::string WorksheetEditor::stored_value_text(std::string_view type, std::string_view stored,
                                               std::uint32_t shared_index) const {
  // An empty stored value reads as empty, whatever the cell's type.
  if (stored.empty()) return "";
  if (type == "s") {
    const auto text = shared_strings_->at(shared_index);
    return text ? std::string(*text) : std::string();
  }
  // "1" and "true" read as TRUE; any other text, "0" for example, reads as FALSE.
  if (type == "b") return stored == "1" || stored == "true" ? "TRUE" : "FALSE";
  if (type == "inlineStr" || type == "str") {
    std::string text;
    append_unescaped_ooxml_text(text, stored);
    return text;
  }
  if (type == "n") {
    // Numbers are shown in display form. A value that does not parse falls through and is shown as
    // stored, as are error values.
    if (const auto number = parse_decimal_float(stored)) return number_display_text(*number);
  }
  return std::string(stored);
}

bool WorksheetEditor::differs(std::uint32_t row, std::uint32_t column, std::string_view page_text) const {
  const pugi::xml_node cell = find_cell(row, column);
  // A missing cell differs only from a non-empty page text.
  return cell ? cell_differs(cell, page_text) : !page_text.empty();
}

bool WorksheetEditor::cell_differs(const pugi::xml_node& cell, std::string_view page_text) const {
  const std::string current = cell_value_text(cell);
  if (current == page_text) return false;
  // An empty cell differs from any non-empty page text.
  if (current.empty()) return true;
  const std::string_view type = type_of(cell);
  // A boolean cell shows "TRUE" for stored "1", so the page text "true" matches it.
  if (type == "b") return upper_ascii(page_text) != current;
  if (type == "n") {
    // Numbers are compared as values from the stored v, not from its display text. Stored "0.1"
    // and the page text "1e-1" therefore do not differ.
    const auto stored = parse_decimal_float(child_named(cell, "v").child_value());
    const auto page = parse_finite_number(page_text);
    return !(stored && page && *stored == *page);
  }
  return true;
}

const WorksheetEditor::RowEntry* WorksheetEditor::source_row(std::uint32_t row) const {
  // A held row is used as it is. Otherwise one row parsed from the text is cached, and parsing
  // another row replaces it, so a returned pointer holds only until the next such call.
  if (const auto found = rows_.find(row); found != rows_.end()) return &found->second;
  if (tail_row_ && tail_row_->first == row) return &tail_row_->second;
  const auto index = row_index(row);
  if (!index) return nullptr;
  // The cache is cleared before parsing, so a failed parse leaves nothing stale.
  tail_row_.reset();
  tail_row_document_.reset();
  auto document = parse_xml_part(row_slice(*index));
  if (!document) return nullptr;
  tail_row_document_ = document.take();
  const pugi::xml_node node = tail_row_document_->document_element();
  number_cells(node, row);
  tail_row_.emplace(row, RowEntry{node, std::nullopt});
  return &tail_row_->second;
}

std::optional<std::string> WorksheetEditor::formula_text(const pugi::xml_node& cell, std::uint32_t row,
                                                         std::uint32_t column) const {
  const pugi::xml_node formula = child_named(cell, "f");
  if (!formula) return std::nullopt;
  const std::string_view kind = formula.attribute("t").value();
  // Formula kinds other than shared, normal, array or none give nothing.
  if (kind != "shared" && kind != "normal" && kind != "array" && !kind.empty()) return std::nullopt;
  if (kind != "shared") return *formula.child_value() ? std::optional<std::string>(formula.child_value()) : std::nullopt;
  // A shared formula that has its own text is its group's first cell.
  if (*formula.child_value()) return std::string(formula.child_value());
  // A cell of a shared formula: the text of the group's first cell, moved here.
  const auto master = shared_formula(formula.attribute("si").value());
  if (!master) return std::nullopt;
  // The group's text is moved by this cell's offset from the first cell: for a first cell at B2
  // and this cell at B5, the offset is three rows and zero columns.
  return shift_formula_references(master->text, static_cast<std::int64_t>(row) - master->row,
                                  static_cast<std::int64_t>(column) - master->column);
}

std::optional<SharedFormulaText> WorksheetEditor::shared_formula(const std::string& group) const {
  // Results are kept per group, misses included, and the mutex guards that cache.
  const std::lock_guard<std::mutex> lock(shared_masters_mutex_);
  auto known = shared_masters_.find(group);
  if (known != shared_masters_.end()) return known->second;
  std::optional<SharedFormulaText> master;
  if (const auto master_row = shared_master_rows_.find(group); master_row != shared_master_rows_.end()) {
    // The master's row may be the one parsed from the kept rows: read it
    // from its own parse so that row stays as it is.
    XmlDocument own_parse;
    pugi::xml_node row_node;
    if (const auto found = rows_.find(master_row->second); found != rows_.end()) {
      row_node = found->second.node;
    } else if (const auto index = row_index(master_row->second)) {
      if (auto parsed = parse_xml_part(row_slice(*index))) {
        own_parse = parsed.take();
        row_node = own_parse->document_element();
        number_cells(row_node, master_row->second);
      }
    }
    // The first cell in the row with a shared formula of the same group and non-empty text is
    // taken as the first cell. The search stops there even if its address cannot be parsed.
    for (pugi::xml_node other = row_node.first_child(); other; other = other.next_sibling()) {
      if (other.type() != pugi::node_element || local_name(other) != "c") continue;
      const pugi::xml_node other_formula = child_named(other, "f");
      if (std::string_view(other_formula.attribute("t").value()) != "shared" ||
          group != other_formula.attribute("si").value() || !*other_formula.child_value()) {
        continue;
      }
      const auto address = parse_cell_address(other.attribute("r").value());
      if (address) master = SharedFormulaText{address->row, address->column, other_formula.child_value()};
      break;
    }
  }
  shared_masters_.emplace(group, master);
  return master;
}

void WorksheetEditor::clear_value(pugi::xml_node cell) {
  // The value, formula, type and metadata attributes go, while the style s stays.
  remove_children_named(cell, "f");
  remove_children_named(cell, "v");
  remove_children_named(cell, "is");
  cell.remove_attribute("t");
  cell.remove_attribute("cm");
  cell.remove_attribute("vm");
}

void WorksheetEditor::drop_formula(pugi::xml_node cell, std::uint32_t row, std::uint32_t column) {
  const pugi::xml_node formula = child_named(cell, "f");
  if (!formula) return;
  const std::string_view kind = formula.attribute("t").value();
  const std::string_view text = formula.child_value();
  const auto range = parse_cell_range(formula.attribute("ref").value());
  // Only a group's first cell (shared, with text and a ref) needs its group kept; any other
  // formula is removed later by clear_value.
  if (kind != "shared" || text.empty() || !range) return;
  // The cell holds the text of a shared formula: the other cells of the group
  // get their own copy of it, moved to their position, before it goes.
  const std::string group = formula.attribute("si").value();
  const std::string master_text(text);
  // The group's cells are looked for among the held rows within the first cell's ref. Parse widens
  // the held rows over every group whose first row is held.
  for (auto it = rows_.lower_bound(range->first.row); it != rows_.end() && it->first <= range->second.row; ++it) {
    for (const auto& [other_column, other] : cells_of(it->second)) {
      if (other == cell || other_column < range->first.column || other_column > range->second.column) continue;
      pugi::xml_node other_formula = child_named(other, "f");
      if (!other_formula || std::string_view(other_formula.attribute("t").value()) != "shared" ||
          group != other_formula.attribute("si").value()) {
        continue;
      }
      const std::string moved =
          shift_formula_references(master_text, static_cast<std::int64_t>(it->first) - row,
                                   static_cast<std::int64_t>(other_column) - column);
      // The copy becomes a plain formula: its t, si and ref go, and its text is replaced.
      other_formula.remove_attribute("t");
      other_formula.remove_attribute("si");
      other_formula.remove_attribute("ref");
      while (other_formula.first_child()) other_formula.remove_child(other_formula.first_child());
      other_formula.append_child(pugi::node_pcdata).set_value(moved.c_str());
    }
  }
}

void WorksheetEditor::dissolve_array_over(std::uint32_t row, std::uint32_t column) {
  // Array formulas are gathered once, from the held rows, on the first edit.
  if (!array_formulas_) {
    array_formulas_.emplace();
    for (const auto& [row_number, entry] : rows_) {
      for (const auto& [column_number, cell] : cells_of(entry)) {
        const pugi::xml_node formula = child_named(cell, "f");
        if (std::string_view(formula.attribute("t").value()) != "array") continue;
        const auto range = parse_cell_range(formula.attribute("ref").value());
        if (!range) continue;
        ArrayFormula array;
        array.first_row = range->first.row, array.first_column = range->first.column;
        array.last_row = range->second.row, array.last_column = range->second.column;
        array.cell = cell;
        array_formulas_->push_back(array);
      }
    }
  }
  for (ArrayFormula& array : *array_formulas_) {
    if (row < array.first_row || row > array.last_row || column < array.first_column || column > array.last_column) {
      continue;
    }
    // edited_ is still checked before set_value adds this cell, so each cell counts once toward
    // cells_edited, and the first cell counted is remembered.
    if (!edited_.contains({row, column}) && array.cells_edited++ == 0) array.first_edited = {row, column};
    // An array's formula is removed from its anchor cell on the first edit within its range; after
    // that its cell is cleared, and later edits only count.
    if (!array.cell) continue;
    pugi::xml_node formula = child_named(array.cell, "f");
    if (std::string_view(formula.attribute("t").value()) == "array") {
      array.cell.remove_child(formula);
      // A dynamic array's cell metadata goes with its formula.
      array.cell.remove_attribute("cm");
      changed_ = true;
    }
    array.cell = pugi::xml_node();
  }
}

std::optional<ArrayEditedInPart> WorksheetEditor::array_edited_in_part() const {
  if (!array_formulas_) return std::nullopt;
  for (const ArrayFormula& array : *array_formulas_) {
    // The product is taken in 64 bits so that a large range cannot overflow.
    const std::uint64_t cells = std::uint64_t{array.last_row - array.first_row + 1} *
                                (array.last_column - array.first_column + 1);
    // Arrays with no edited cell, or with every cell edited, are not reported. For an array over
    // A1:B2 with one cell edited, the first edited cell and "A1:B2" are reported.
    if (array.cells_edited == 0 || array.cells_edited >= cells) continue;
    return ArrayEditedInPart{cell_address_text(array.first_edited),
                             cell_address_text({array.first_row, array.first_column}) + ":" +
                                 cell_address_text({array.last_row, array.last_column})};
  }
  return std::nullopt;
}

namespace {

// What a page text becomes in a cell: empty; a boolean ("true"/"false" in any
// letter case); an error code (any letter case); a finite number; else a text.
// `stored` is the value as the cell's XML holds it ("1", "#N/A", "1e+21", a
// text with the escapes of xlsx_cell_text.h).
struct PageValue {
  enum class Kind { Empty, Boolean, Error, Number, Text };
  Kind kind = Kind::Empty;
  std::string stored;
};

PageValue page_value(std::string_view page_text) {
  PageValue value;
  if (page_text.empty()) return value;
  // The checks run in order: "true" becomes a boolean and "#n/a" an error before any attempt at a
  // number, and "1e3" becomes a number, not a text.
  const std::string upper = upper_ascii(page_text);
  if (upper == "TRUE" || upper == "FALSE") {
    value.kind = PageValue::Kind::Boolean;
    value.stored = upper == "TRUE" ? "1" : "0";
  } else if (std::find(kErrorCodes.begin(), kErrorCodes.end(), upper) != kErrorCodes.end()) {
    value.kind = PageValue::Kind::Error;
    value.stored = upper;
  } else if (const auto number = parse_finite_number(page_text)) {
    value.kind = PageValue::Kind::Number;
    value.stored = number_xml_text(*number);
  } else {
    value.kind = PageValue::Kind::Text;
    value.stored = ooxml_cell_text(page_text);
  }
  return value;
}

}  // namespace

Status WorksheetEditor::set_value(std::uint32_t row, std::uint32_t column, std::string_view page_text) {
  const PageValue value = page_value(page_text);
  // Only text is checked against the length limit, and the failure comes before any change to the
  // cell.
  if (value.kind == PageValue::Kind::Text && !string_within_limit(page_text)) {
    return Status::failure(std::string(kStringTooLongText));
  }

  // The steps run in this order: the array is dissolved before the cell counts as edited, and a
  // shared formula is copied to its group before the cell's own formula is cleared.
  dissolve_array_over(row, column);
  edited_.emplace(row, column);
  pugi::xml_node cell = cell_for_writing(row, column);
  drop_formula(cell, row, column);
  clear_value(cell);
  // An empty page text leaves the cell in place without a value; its style stays.
  if (value.kind == PageValue::Kind::Empty) return Status::ok();
  // Values go first among the cell's children (before any extLst).
  auto add_child = [&](std::string_view local) {
    const std::string child = name(local);
    return cell.first_child() ? cell.insert_child_before(child.c_str(), cell.first_child())
                              : cell.append_child(child.c_str());
  };
  if (value.kind == PageValue::Kind::Text) {
    cell.append_attribute("t").set_value("inlineStr");
    pugi::xml_node text = add_child("is").append_child(name("t").c_str());
    // xml:space="preserve" keeps leading and trailing spaces of the text.
    text.append_attribute("xml:space").set_value("preserve");
    text.text().set(value.stored.c_str());
    return Status::ok();
  }
  // A number takes no t attribute, since a missing t means a number.
  if (value.kind == PageValue::Kind::Boolean) cell.append_attribute("t").set_value("b");
  if (value.kind == PageValue::Kind::Error) cell.append_attribute("t").set_value("e");
  add_child("v").text().set(value.stored.c_str());
  return Status::ok();
}

std::string WorksheetEditor::row_attributes(std::uint32_t row, bool with_hidden) const {
  // For a row kept as text, its attributes are read from the text.
  if (!rows_.contains(row)) return row_text_attributes(row_text(row), with_hidden);
  const RowEntry* entry = source_row(row);
  if (entry == nullptr) return "";
  std::string text;
  for (const pugi::xml_attribute attribute : entry->node.attributes()) {
    const std::string_view attribute_name = attribute.name();
    // r and spans are always left out, and hidden is left out unless asked for. Values are escaped
    // again, so a value holding & is written as &amp;.
    if (attribute_name == "r" || attribute_name == "spans" || (!with_hidden && attribute_name == "hidden")) continue;
    text += " ";
    text += attribute_name;
    text += "=\"";
    for (const char c : std::string_view(attribute.value())) {
      if (c == '&') text += "&amp;";
      else if (c == '<') text += "&lt;";
      else if (c == '"') text += "&quot;";
      else text += c;
    }
    text += "\"";
  }
  return text;
}

bool WorksheetEditor::row_hidden(std::uint32_t row) const {
  if (!rows_.contains(row)) return row_text_hidden(row_text(row));
  const RowEntry* entry = source_row(row);
  return entry != nullptr && entry->node.attribute("hidden").as_bool();
}

std::vector<std::uint32_t> WorksheetEditor::row_numbers() const {
  std::vector<std::uint32_t> numbers;
  numbers.reserve(row_starts_.size() + rows_.size());
  // Each row number in the text or among the held rows appears once, ascending.
  for_each_row_in_order(
      row_starts_, row_starts_.size(), rows_, [&](const auto& held) { numbers.push_back(held.first); },
      [&](std::size_t i) { numbers.push_back(row_starts_[i].row); });
  return numbers;
}

std::vector<std::uint32_t> WorksheetEditor::filled_columns(std::uint32_t row) const {
  std::vector<std::uint32_t> columns;
  const RowEntry* entry = source_row(row);
  if (entry == nullptr) return columns;
  for (const auto& [column, cell] : cells_of(*entry)) {
    // A cell counts as filled when it shows a value or has a formula.
    if (!cell_value_text(cell).empty() || formula_text(cell, row, column)) columns.push_back(column);
  }
  return columns;
}

std::string WorksheetEditor::stored_value_text(std::uint32_t row, std::uint32_t column) const {
  if (!rows_.contains(row)) {
    // A row kept as text: a cell of one plain value is read from its text,
    // any other is parsed alone.
    const auto cell = row_text_cell(row_text(row), column);
    if (!cell) return "";
    // A cell with one plain value, other than an inline string, is read from its text without
    // parsing.
    if (const auto plain = row_text_plain_value(*cell); plain && plain->type != "inlineStr") {
      std::uint64_t index = 0;
      // A shared-string index is taken only as at most ten decimal digits within UINT32_MAX, so
      // "4294967296" goes to the parse below. For other types the index is not used.
      bool digits = !plain->value.empty() && plain->value.size() <= 10;
      for (const char c : plain->value) {
        digits = digits && c >= '0' && c <= '9';
        index = index * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (plain->type != "s" || (digits && index <= UINT32_MAX)) {
        return stored_value_text(plain->type, plain->value, static_cast<std::uint32_t>(index));
      }
    }
    // The mutex guards the cell document that each such parse reuses.
    const std::lock_guard<std::mutex> parsing(parsed_mutex_);
    return cell_text_value(*cell);
  }
  // The mutex guards source_row's cached row and the cell maps built on first use.
  const std::lock_guard<std::mutex> parsing(parsed_mutex_);
  const RowEntry* entry = source_row(row);
  if (entry == nullptr) return "";
  const auto& cells = cells_of(*entry);
  const auto found = cells.find(column);
  return found == cells.end() ? std::string() : cell_value_text(found->second);
}

std::string WorksheetEditor::cell_text_value(std::string_view cell_text) const {
  // parse_ws_pcdata keeps text made only of spaces, so a cell holding " " keeps its value. A parse
  // that fails gives an empty text.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata;
  if (!cell_document_.load_buffer(cell_text.data(), cell_text.size(), options, pugi::encoding_utf8)) return "";
  return cell_value_text(cell_document_.document_element());
}

void WorksheetEditor::move_columns(const AxisMoves& columns) {
  if (!columns.moves()) return;
  pugi::xml_node list = child_named(document_->document_element(), "cols");
  if (!list) return;
  changed_ = true;
  for (pugi::xml_node entry = list.first_child(); entry;) {
    // The next entry is taken before the current one may be removed.
    const pugi::xml_node next = entry.next_sibling();
    if (entry.type() == pugi::node_element && local_name(entry) == "col") {
      const std::uint32_t min = entry.attribute("min").as_uint(0), max = entry.attribute("max").as_uint(0);
      // Each col span is mapped through the moves, with max capped at the column limit. An entry
      // whose span is invalid, or that the moves do not map, is removed.
      const auto moved = min >= 1 && min <= max ? columns.interval(min, std::min<std::uint32_t>(max, kMaxColumns)) : std::nullopt;
      if (!moved) {
        list.remove_child(entry);
      } else {
        entry.attribute("min").set_value(moved->first);
        entry.attribute("max").set_value(moved->second);
      }
    }
    entry = next;
  }
  // A cols element left without any col is removed.
  if (!child_named(list, "col")) document_->document_element().remove_child(list);
}

void WorksheetEditor::form_inserted_column(std::uint32_t column) {
  pugi::xml_node list = child_named(document_->document_element(), "cols");
  for (pugi::xml_node entry = list.first_child(); entry; entry = entry.next_sibling()) {
    if (entry.type() != pugi::node_element || local_name(entry) != "col") continue;
    // The col entry that starts just after the inserted column is widened down to it: for column
    // 3, min 4 becomes 3. Only the first such entry changes, and only then does the editor count
    // as changed.
    if (entry.attribute("min").as_uint(0) == column + 1) {
      entry.attribute("min").set_value(column);
      changed_ = true;
      return;
    }
  }
}

std::uint32_t WorksheetEditor::format_index(std::uint32_t row, std::uint32_t column) const {
  const pugi::xml_node cell = find_cell(row, column);
  // A cell without a format of its own shows format 0 while it holds a
  // value; without one it shows its position's, as the loader shows it.
  if (cell && (cell.attribute("s") || !cell_value_text(cell).empty())) return cell.attribute("s").as_uint(0);
  const auto found_row = rows_.find(row);
  return position_format(found_row != rows_.end() ? &found_row->second : nullptr, column);
}

std::uint32_t WorksheetEditor::position_format(const RowEntry* row, std::uint32_t column) const {
  // The row's s counts only when customFormat is true. Otherwise the first column format covering
  // the column counts, else 0.
  if (row != nullptr && row->node.attribute("customFormat").as_bool()) return row->node.attribute("s").as_uint(0);
  for (const ColumnFormat& entry : column_formats_) {
    if (column >= entry.first && column <= entry.last) return entry.format;
  }
  return 0;
}

void WorksheetEditor::set_format_index(std::uint32_t row, std::uint32_t column, std::uint32_t index) {
  // Setting the index a cell already has leaves the editor unchanged. A missing cell is always
  // created.
  if (find_cell(row, column) && format_index(row, column) == index) return;
  pugi::xml_node cell = cell_for_writing(row, column);
  set_attribute(cell, "s", std::to_string(index));
}

void WorksheetEditor::extend_dimension(std::uint32_t row, std::uint32_t column) {
  pugi::xml_node dimension = child_named(document_->document_element(), "dimension");
  if (!dimension) return;
  const auto range = parse_cell_range(dimension.attribute("ref").value());
  CellAddress first{row, column}, last{row, column};
  // With ref A1:C5 and a new cell at E2, ref becomes A1:E5. A ref that does not parse becomes the
  // new cell alone.
  if (range) {
    first = {std::min(range->first.row, row), std::min(range->first.column, column)};
    last = {std::max(range->second.row, row), std::max(range->second.column, column)};
  }
  set_attribute(dimension, "ref", cell_address_text(first) + ":" + cell_address_text(last));
}

void WorksheetEditor::hide_columns(const std::vector<std::uint32_t>& columns) {
  if (columns.empty()) return;
  changed_ = true;
  pugi::xml_node root = document_->document_element();
  pugi::xml_node list = child_named(root, "cols");
  // A new cols element goes before sheetData.
  if (!list) list = root.insert_child_before(name("cols").c_str(), sheet_data_);
  const std::string col_name = name("col");
  for (const std::uint32_t column : columns) {
    pugi::xml_node covering;
    pugi::xml_node next_entry;
    // The search relies on col entries ascending by min, and it stops at the first entry past the
    // column.
    for (pugi::xml_node entry = list.first_child(); entry; entry = entry.next_sibling()) {
      if (entry.type() != pugi::node_element || local_name(entry) != "col") continue;
      const std::uint32_t min = entry.attribute("min").as_uint(0), max = entry.attribute("max").as_uint(0);
      if (min <= column && column <= max) {
        covering = entry;
        break;
      }
      if (min > column) {
        next_entry = entry;
        break;
      }
    }
    if (!covering) {
      covering = next_entry ? list.insert_child_before(col_name.c_str(), next_entry) : list.append_child(col_name.c_str());
      covering.append_attribute("min").set_value(column);
      covering.append_attribute("max").set_value(column);
      // A new entry gets this width.
      covering.append_attribute("width").set_value("8.38");
    } else {
      const std::uint32_t min = covering.attribute("min").as_uint(0), max = covering.attribute("max").as_uint(0);
      // The covering entry is split around the column, and its copies keep its other attributes.
      // An entry over 2 to 6 hiding column 4 becomes 2 to 3, a hidden 4, and 5 to 6.
      if (min < column) {
        pugi::xml_node before = list.insert_copy_before(covering, covering);
        before.attribute("max").set_value(column - 1);
      }
      if (max > column) {
        pugi::xml_node after = list.insert_copy_after(covering, covering);
        after.attribute("min").set_value(column + 1);
      }
      covering.attribute("min").set_value(column);
      covering.attribute("max").set_value(column);
    }
    set_attribute(covering, "hidden", "1");
  }
}

void WorksheetEditor::set_dimension(const UsedRange& range) {
  pugi::xml_node dimension = child_named(document_->document_element(), "dimension");
  if (!dimension) return;
  changed_ = true;
  // An empty range is written as "A1".
  const std::string ref = range.empty ? "A1"
                                      : cell_address_text({range.first_row, range.first_column}) + ":" +
                                            cell_address_text({range.last_row, range.last_column});
  set_attribute(dimension, "ref", ref);
}

std::vector<std::string> WorksheetEditor::merged_ranges() const {
  std::vector<std::string> ranges;
  // The merged ranges follow the rows, in the text kept as read.
  const std::string element = name("mergeCells");
  // Merged ranges are read from the tail text as it was read, so edits to the trees do not show
  // here.
  const std::string_view rest = tail_text();
  const std::size_t start = find_start_tag(rest, element);
  if (start == std::string_view::npos) return ranges;
  const std::size_t open_end = rest.find('>', start);
  if (open_end == std::string_view::npos) return ranges;
  std::size_t end = open_end + 1;
  // A self-closing mergeCells has no children. A start tag without its end tag gives no ranges.
  if (rest[open_end - 1] != '/') {
    const std::string close = "</" + element + ">";
    const std::size_t close_at = rest.find(close, open_end);
    if (close_at == std::string_view::npos) return ranges;
    end = close_at + close.size();
  }
  if (auto parsed = parse_xml_part(rest.substr(start, end - start))) {
    for (const pugi::xml_node merged : parsed.value()->document_element().children()) {
      if (merged.type() == pugi::node_element && local_name(merged) == "mergeCell") {
        ranges.emplace_back(merged.attribute("ref").value());
      }
    }
  }
  return ranges;
}

std::string WorksheetEditor::serialized_head() const {
  // The head tree ends in the marker and the closing tags added for parsing.
  std::string head = serialize_xml_part(*document_);
  // Cutting at the empty comment removes the marker and the end tags added in build, leaving
  // sheetData's start tag open for the rows.
  const auto marker = head.rfind("<!---->");
  if (marker != std::string::npos) head.resize(marker);
  return head;
}

std::vector<std::pair<std::uint32_t, std::string>> WorksheetEditor::held_rows_text() const {
  std::vector<std::pair<std::uint32_t, std::string>> held;
  held.reserve(rows_.size());
  // Held rows are serialized in ascending row order.
  for (const auto& [row, entry] : rows_) held.emplace_back(row, serialize_xml_node(entry.node));
  return held;
}

std::size_t WorksheetEditor::rows_text_size(std::size_t end, const HeldRowsText& held) const {
  std::size_t size = 0;
  // The size is counted first so that the output can be reserved at its exact size.
  for_each_row_in_order(
      row_starts_, end, held, [&](const auto& row) { size += row.second.size(); },
      [&](std::size_t i) { size += row_slice(i).size(); });
  return size;
}

void WorksheetEditor::append_rows(std::string& out, std::size_t end, const HeldRowsText& held) const {
  for_each_row_in_order(
      row_starts_, end, held, [&](const auto& row) { out += row.second; },
      [&](std::size_t i) { out.append(row_slice(i)); });
}

std::string WorksheetEditor::serialize() const {
  const HeldRowsText held = held_rows_text();
  std::string text = serialized_head();
  text.reserve(text.size() + rows_text_size(row_starts_.size(), held) + tail_text().size());
  // Head, rows in order, then the tail as read.
  append_rows(text, row_starts_.size(), held);
  text.append(tail_text());
  return text;
}

Result<std::unique_ptr<WorksheetEditor>> WorksheetEditor::parse_beginning(std::string beginning_text,
                                                                          const UsedRange& whole_range,
                                                                          const SharedStrings& shared_strings,
                                                                          std::uint64_t page_rows) {
  auto parsed = parse(std::move(beginning_text), shared_strings, page_rows);
  if (!parsed) return parsed;
  // The used range comes from the whole part, not from the shortened text, and the editor records
  // that it holds only the part's beginning.
  parsed.value()->used_range_ = whole_range;
  parsed.value()->beginning_only_ = true;
  return parsed;
}

std::string WorksheetEditor::take_serialized() {
  // The rows kept as text after the last row held stay where they are in
  // the text; what comes before them is written anew in their place. When
  // that is most of the text (held rows far apart), the whole is written
  // anew, into a text of its exact size, and the old one let go.
  const std::uint32_t last_held = rows_.empty() ? 0 : rows_.rbegin()->first;
  const auto first_kept = std::upper_bound(row_starts_.begin(), row_starts_.end(), last_held,
                                           [](std::uint32_t row, const RowStart& start) { return row < start.row; });
  // `kept` counts the text rows numbered up to the last held row; these are written anew, and the
  // rows after them stay in the text.
  const auto kept = static_cast<std::size_t>(first_kept - row_starts_.begin());
  const HeldRowsText held = held_rows_text();
  const std::string head = serialized_head();
  const std::size_t before_size = head.size() + rows_text_size(kept, held);
  const std::size_t replaced_end = kept < row_starts_.size() ? row_starts_[kept].offset : rows_end_;
  constexpr std::size_t kInPlaceBytes = 64u << 20;
  std::string text;
  if (before_size > kInPlaceBytes) {
    text.reserve(before_size + (rows_end_ - replaced_end) + tail_text().size());
    text = head;
    append_rows(text, kept, held);
    text.append(std::string_view(text_).substr(replaced_end, rows_end_ - replaced_end));
    text.append(tail_text());
    // Either way `text_` no longer holds the part afterwards (emptied here, moved from below), so
    // no row text can be read from the editor after this call.
    text_ = std::string();
    return text;
  }
  std::string before;
  before.reserve(before_size);
  before = head;
  append_rows(before, kept, held);
  text = std::move(text_);
  // When head and tail are kept apart, the text is cut at the rows' end and the tail appended, so
  // that the replace below covers only head and rows.
  if (!rest_in_text_) text.resize(rows_end_), text.append(tail_);
  // The head and the rows up to the last held row take the place of [0, replaced_end); the rest of
  // the text stays where it is.
  text.replace(0, replaced_end, before);
  return text;
}

}  // namespace qv::xlsx
