#include "xlsx/rewrite/xlsx_worksheet_editor.h"

#include <algorithm>
#include <array>

#include "xlsx/xlsx_cell_address.h"
#include "xlsx/xlsx_cell_text.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_number_text.h"
#include "xlsx/rewrite/xlsx_xml_part.h"
#include "reading/decimal_number.h"
#include "reading/xlsx/ooxml_text.h"

namespace qv::xlsx {

namespace {

// The comment that stands for the rows of replace_rows in the tree.
constexpr const char* kReplacedRowsMarker = "replaced rows";

constexpr std::array<std::string_view, 8> kErrorCodes = {"#DIV/0!", "#NAME?", "#N/A",  "#NUM!",
                                                          "#VALUE!", "#REF!",  "#NULL!", "#DATA!"};

std::string upper_ascii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string_view type_of(const pugi::xml_node& cell) {
  const char* type = cell.attribute("t").value();
  return *type ? std::string_view(type) : std::string_view("n");
}

// The text of an inline string, its runs joined and "_xHHHH_" escapes decoded.
std::string inline_text(const pugi::xml_node& cell) {
  std::string text;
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
// (`at`: its end tag, or its tag when it is empty). An empty <sheetData/> is
// given an end tag here, so that what follows it can be kept apart. None when
// the tag cannot be found there.
std::optional<std::size_t> end_tag_of_sheet_data(std::string& text, std::size_t at, const std::string& name) {
  if (text.compare(at, 2, "</") == 0) return at;
  if (text.compare(at, 1 + name.size(), "<" + name) != 0) return std::nullopt;
  char quote = 0;
  for (std::size_t i = at + 1 + name.size(); i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      if (text[i - 1] != '/') return std::nullopt;
      text.replace(i - 1, 2, "></" + name + ">");
      return i;
    }
  }
  return std::nullopt;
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
  std::uint64_t last_row = page_rows == 0 ? 0 : first_row + page_rows - 1;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& reach : scan.value().shared_formulas) {
      if (reach.master_row <= last_row && reach.last_row > last_row) last_row = reach.last_row, grew = true;
    }
  }
  editor->tail_offset_ = part_text.size();
  for (const RowStart& row : scan.value().rows) {
    if (row.row <= last_row) continue;
    if (editor->tail_rows_.empty()) editor->tail_offset_ = row.offset;
    editor->tail_rows_.emplace(row.row, row.offset);
  }
  for (const auto& reach : scan.value().shared_formulas) {
    editor->shared_master_rows_.emplace(reach.group, reach.master_row);
  }
  editor->sheet_data_end_ = scan.value().sheet_data_end;
  // What follows the rows (conditional formats, validations, links, merged
  // ranges) stays text as well, however much of it there is: the tree holds
  // only the rows the page reaches and what comes before them.
  if (editor->tail_rows_.empty() && !scan.value().sheet_data_name.empty()) {
    if (const auto end = end_tag_of_sheet_data(part_text, editor->sheet_data_end_, scan.value().sheet_data_name)) {
      editor->sheet_data_end_ = *end;
      editor->tail_offset_ = *end;
    }
  }
  editor->source_text_ = std::move(part_text);
  const bool has_tail = editor->tail_offset_ < editor->source_text_.size();
  std::string head;
  std::string_view tree_text = editor->source_text_;
  if (has_tail) {
    head.reserve(editor->tail_offset_ + 64);
    head.append(editor->source_text_, 0, editor->tail_offset_);
    head += "</" + scan.value().sheet_data_name + "></" + scan.value().root_name + ">";
    tree_text = head;
  }
  auto document = parse_xml_part(tree_text);
  if (!document) return Parsed::failure(document.message());
  editor->document_ = document.take();
  if (Status indexed = editor->index(); !indexed) return Parsed::failure(indexed.message());
  if (has_tail) editor->tail_marker_ = editor->sheet_data_.append_child(pugi::node_comment);
  return editor;
}

Status WorksheetEditor::index() {
  const pugi::xml_node root = document_->document_element();
  if (local_name(root) != "worksheet") return Status::failure("not a worksheet");
  prefix_ = prefix_of(root);
  sheet_data_ = child_named(root, "sheetData");
  if (!sheet_data_) return Status::failure("worksheet without sheetData");
  for (const pugi::xml_node column : child_named(root, "cols").children()) {
    if (column.type() != pugi::node_element || local_name(column) != "col" || !column.attribute("style")) continue;
    const std::uint32_t first = column.attribute("min").as_uint(0), last = column.attribute("max").as_uint(0);
    if (first >= 1 && first <= last) column_formats_.push_back({first, last, column.attribute("style").as_uint(0)});
  }

  std::uint32_t previous_row = 0;
  for (pugi::xml_node row = sheet_data_.first_child(); row; row = row.next_sibling()) {
    if (row.type() != pugi::node_element || local_name(row) != "row") continue;
    // Rows and cells without a position follow the one before them.
    std::uint32_t row_number = row.attribute("r").as_uint(0);
    if (row_number == 0) {
      row_number = previous_row + 1;
      set_attribute(row, "r", std::to_string(row_number));
    }
    if (row_number <= previous_row || row_number > kMaxRows) return Status::failure("rows out of order");
    previous_row = row_number;
    rows_.emplace(row_number, RowEntry{row, std::nullopt});

    number_cells(row, row_number);
  }
  return Status::ok();
}

const std::map<std::uint32_t, pugi::xml_node>& WorksheetEditor::cells_of(const RowEntry& row) const {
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
  if (found_row == rows_.end()) return {};
  const auto& cells = cells_of(found_row->second);
  const auto found = cells.find(column);
  return found == cells.end() ? pugi::xml_node() : found->second;
}

pugi::xml_node WorksheetEditor::cell_for_writing(std::uint32_t row, std::uint32_t column) {
  changed_ = true;
  auto found_row = rows_.find(row);
  if (found_row == rows_.end()) {
    const auto next = rows_.upper_bound(row);
    const std::string row_name = name("row");
    pugi::xml_node node =
        next != rows_.end() ? sheet_data_.insert_child_before(row_name.c_str(), next->second.node)
        : tail_marker_      ? sheet_data_.insert_child_before(row_name.c_str(), tail_marker_)
                            : sheet_data_.append_child(row_name.c_str());
    node.append_attribute("r").set_value(row);
    found_row = rows_.emplace(row, RowEntry{node, std::map<std::uint32_t, pugi::xml_node>{}}).first;
  }
  RowEntry& entry = found_row->second;
  cells_of(entry);
  if (const auto found = entry.cells->find(column); found != entry.cells->end()) return found->second;

  // The spans hint of the row may no longer cover its cells.
  entry.node.remove_attribute("spans");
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
  extend_dimension(row, column);
  return cell;
}

std::string WorksheetEditor::value_text(std::uint32_t row, std::uint32_t column) const {
  const pugi::xml_node cell = find_cell(row, column);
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
  const std::string_view stored = value.child_value();
  if (stored.empty()) return "";
  if (type == "s") {
    const auto text = shared_strings_->at(value.text().as_uint(UINT32_MAX));
    return text ? std::string(*text) : std::string();
  }
  if (type == "b") return stored == "1" || stored == "true" ? "TRUE" : "FALSE";
  if (text_type) {
    std::string text;
    append_unescaped_ooxml_text(text, stored);
    return text;
  }
  if (type == "n") {
    if (const auto number = parse_decimal_float(stored)) return number_display_text(*number);
  }
  return std::string(stored);
}

bool WorksheetEditor::differs(std::uint32_t row, std::uint32_t column, std::string_view page_text) const {
  const pugi::xml_node cell = find_cell(row, column);
  return cell ? cell_differs(cell, page_text) : !page_text.empty();
}

bool WorksheetEditor::cell_differs(const pugi::xml_node& cell, std::string_view page_text) const {
  const std::string current = cell_value_text(cell);
  if (current == page_text) return false;
  if (current.empty()) return true;
  const std::string_view type = type_of(cell);
  if (type == "b") return upper_ascii(page_text) != current;
  if (type == "n") {
    const auto stored = parse_decimal_float(child_named(cell, "v").child_value());
    const auto page = parse_finite_number(page_text);
    return !(stored && page && *stored == *page);
  }
  return true;
}

const WorksheetEditor::RowEntry* WorksheetEditor::source_row(std::uint32_t row) const {
  if (const auto found = rows_.find(row); found != rows_.end()) return &found->second;
  if (tail_row_ && tail_row_->first == row) return &tail_row_->second;
  const auto start = tail_rows_.find(row);
  if (start == tail_rows_.end()) return nullptr;
  const auto next = std::next(start);
  const std::size_t end = next != tail_rows_.end() ? next->second : sheet_data_end_;
  tail_row_.reset();
  auto document = parse_xml_part(std::string_view(source_text_).substr(start->second, end - start->second));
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
  if (kind != "shared" && kind != "normal" && kind != "array" && !kind.empty()) return std::nullopt;
  if (kind != "shared") return *formula.child_value() ? std::optional<std::string>(formula.child_value()) : std::nullopt;
  if (*formula.child_value()) return std::string(formula.child_value());
  // A cell of a shared formula: the text of the group's first cell, moved here.
  const std::string group = formula.attribute("si").value();
  auto known = shared_masters_.find(group);
  if (known == shared_masters_.end()) {
    std::optional<SharedMaster> master;
    if (const auto master_row = shared_master_rows_.find(group); master_row != shared_master_rows_.end()) {
      // The master's row may be the one parsed from the kept rows: read it
      // from its own parse so that row stays as it is.
      std::unique_ptr<pugi::xml_document> own_parse;
      pugi::xml_node row_node;
      if (const auto found = rows_.find(master_row->second); found != rows_.end()) {
        row_node = found->second.node;
      } else if (const auto start = tail_rows_.find(master_row->second); start != tail_rows_.end()) {
        const auto next = std::next(start);
        const std::size_t end = next != tail_rows_.end() ? next->second : sheet_data_end_;
        if (auto parsed = parse_xml_part(std::string_view(source_text_).substr(start->second, end - start->second))) {
          own_parse = parsed.take();
          row_node = own_parse->document_element();
          number_cells(row_node, master_row->second);
        }
      }
      for (pugi::xml_node other = row_node.first_child(); other; other = other.next_sibling()) {
        if (other.type() != pugi::node_element || local_name(other) != "c") continue;
        const pugi::xml_node other_formula = child_named(other, "f");
        if (std::string_view(other_formula.attribute("t").value()) != "shared" ||
            group != other_formula.attribute("si").value() || !*other_formula.child_value()) {
          continue;
        }
        const auto address = parse_cell_address(other.attribute("r").value());
        if (address) master = SharedMaster{address->row, address->column, other_formula.child_value()};
        break;
      }
    }
    known = shared_masters_.emplace(group, std::move(master)).first;
  }
  if (!known->second) return std::nullopt;
  const SharedMaster& master = *known->second;
  return shift_formula_references(master.text, static_cast<std::int64_t>(row) - master.row,
                                  static_cast<std::int64_t>(column) - master.column);
}

void WorksheetEditor::clear_value(pugi::xml_node cell) {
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
  if (kind != "shared" || text.empty() || !range) return;
  // The cell holds the text of a shared formula: the other cells of the group
  // get their own copy of it, moved to their position, before it goes.
  const std::string group = formula.attribute("si").value();
  const std::string master_text(text);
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
      other_formula.remove_attribute("t");
      other_formula.remove_attribute("si");
      other_formula.remove_attribute("ref");
      while (other_formula.first_child()) other_formula.remove_child(other_formula.first_child());
      other_formula.append_child(pugi::node_pcdata).set_value(moved.c_str());
    }
  }
}

void WorksheetEditor::dissolve_array_over(std::uint32_t row, std::uint32_t column) {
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
    if (!edited_.contains({row, column}) && array.cells_edited++ == 0) array.first_edited = {row, column};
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
    const std::uint64_t cells = std::uint64_t{array.last_row - array.first_row + 1} *
                                (array.last_column - array.first_column + 1);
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
  if (value.kind == PageValue::Kind::Text && !string_within_limit(page_text)) {
    return Status::failure(std::string(kStringTooLongText));
  }

  dissolve_array_over(row, column);
  edited_.emplace(row, column);
  pugi::xml_node cell = cell_for_writing(row, column);
  drop_formula(cell, row, column);
  clear_value(cell);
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
    text.append_attribute("xml:space").set_value("preserve");
    text.text().set(value.stored.c_str());
    return Status::ok();
  }
  if (value.kind == PageValue::Kind::Boolean) cell.append_attribute("t").set_value("b");
  if (value.kind == PageValue::Kind::Error) cell.append_attribute("t").set_value("e");
  add_child("v").text().set(value.stored.c_str());
  return Status::ok();
}

std::string WorksheetEditor::row_attributes(std::uint32_t row, bool with_hidden) const {
  const RowEntry* entry = source_row(row);
  if (entry == nullptr) return "";
  std::string text;
  for (const pugi::xml_attribute attribute : entry->node.attributes()) {
    const std::string_view attribute_name = attribute.name();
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
  const RowEntry* entry = source_row(row);
  return entry != nullptr && entry->node.attribute("hidden").as_bool();
}

std::vector<std::uint32_t> WorksheetEditor::row_numbers() const {
  std::vector<std::uint32_t> numbers;
  numbers.reserve(rows_.size() + tail_rows_.size());
  for (const auto& [number, entry] : rows_) numbers.push_back(number);
  for (const auto& [number, offset] : tail_rows_) numbers.push_back(number);
  return numbers;
}

std::string WorksheetEditor::moved_row_xml(std::uint32_t row, std::uint32_t to_row, const ReferenceMoves& moves,
                                           const std::string& sheet) const {
  return row_xml(row, to_row, moves, sheet, nullptr);
}

std::string WorksheetEditor::sorted_row_xml(std::uint32_t row, std::uint32_t to_row, const std::string& attributes) const {
  return row_xml(row, to_row, ReferenceMoves(), "", &attributes);
}

std::string WorksheetEditor::row_xml(std::uint32_t row, std::uint32_t to_row, const ReferenceMoves& moves,
                                     const std::string& sheet, const std::string* sorted_attributes) const {
  const RowEntry* entry = source_row(row);
  if (entry == nullptr) return "";
  const SheetMoves* own = moves.of(sheet);
  pugi::xml_document copy;
  pugi::xml_node node = copy.append_copy(entry->node);
  if (sorted_attributes) {
    // The row element of the sorted place, with the cells of this row.
    while (node.first_attribute()) node.remove_attribute(node.first_attribute());
    pugi::xml_document attributes;
    const std::string start = "<r" + *sorted_attributes + "/>";
    if (attributes.load_buffer(start.data(), start.size())) {
      for (const pugi::xml_attribute attribute : attributes.document_element().attributes()) {
        node.append_attribute(attribute.name()).set_value(attribute.value());
      }
    }
  }
  set_attribute(node, "r", std::to_string(to_row));
  node.remove_attribute("spans");
  // A sorted row's formulas read as copies of their cells at the new row.
  const std::int64_t copied_by = sorted_attributes ? static_cast<std::int64_t>(to_row) - row : 0;
  const auto& cells = cells_of(*entry);
  for (pugi::xml_node cell = node.first_child(); cell;) {
    const pugi::xml_node next = cell.next_sibling();
    if (cell.type() == pugi::node_element && local_name(cell) == "c") {
      if (const auto address = parse_cell_address(cell.attribute("r").value())) {
        const auto column = own ? own->columns.position(address->column) : std::optional<std::uint32_t>(address->column);
        if (!column) {
          node.remove_child(cell);
          cell = next;
          continue;
        }
        set_attribute(cell, "r", cell_address_text({to_row, *column}));
        pugi::xml_node formula = child_named(cell, "f");
        const auto original = cells.find(address->column);
        const auto text = original == cells.end() ? std::nullopt : formula_text(original->second, row, address->column);
        if (formula && text) {
          const std::string_view kind = formula.attribute("t").value();
          std::optional<std::string> array_range;
          if (kind == "array") {
            const std::string ref = formula.attribute("ref").value();
            array_range = moves.range(copied_by == 0 ? ref : shift_formula_references(ref, copied_by, 0), sheet);
          }
          formula.remove_attribute("t");
          formula.remove_attribute("si");
          formula.remove_attribute("ref");
          if (array_range) {
            formula.append_attribute("t").set_value("array");
            formula.append_attribute("ref").set_value(array_range->c_str());
          }
          while (formula.first_child()) formula.remove_child(formula.first_child());
          const std::string copied = copied_by == 0 ? *text : shift_formula_references(*text, copied_by, 0);
          formula.append_child(pugi::node_pcdata).set_value(moves.formula(copied, sheet).c_str());
        }
      }
    }
    cell = next;
  }
  return serialize_xml_node(node);
}

std::vector<std::uint32_t> WorksheetEditor::filled_columns(std::uint32_t row) const {
  std::vector<std::uint32_t> columns;
  const RowEntry* entry = source_row(row);
  if (entry == nullptr) return columns;
  for (const auto& [column, cell] : cells_of(*entry)) {
    if (!cell_value_text(cell).empty() || formula_text(cell, row, column)) columns.push_back(column);
  }
  return columns;
}

std::string WorksheetEditor::stored_value_text(std::uint32_t row, std::uint32_t column) const {
  const RowEntry* entry = source_row(row);
  if (entry == nullptr) return "";
  const auto& cells = cells_of(*entry);
  const auto found = cells.find(column);
  return found == cells.end() ? std::string() : cell_value_text(found->second);
}

void WorksheetEditor::move_columns(const AxisMoves& columns) {
  if (!columns.moves()) return;
  pugi::xml_node list = child_named(document_->document_element(), "cols");
  if (!list) return;
  changed_ = true;
  for (pugi::xml_node entry = list.first_child(); entry;) {
    const pugi::xml_node next = entry.next_sibling();
    if (entry.type() == pugi::node_element && local_name(entry) == "col") {
      const std::uint32_t min = entry.attribute("min").as_uint(0), max = entry.attribute("max").as_uint(0);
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
  if (!child_named(list, "col")) document_->document_element().remove_child(list);
}

void WorksheetEditor::form_inserted_column(std::uint32_t column) {
  pugi::xml_node list = child_named(document_->document_element(), "cols");
  for (pugi::xml_node entry = list.first_child(); entry; entry = entry.next_sibling()) {
    if (entry.type() != pugi::node_element || local_name(entry) != "col") continue;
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
  if (row != nullptr && row->node.attribute("customFormat").as_bool()) return row->node.attribute("s").as_uint(0);
  for (const ColumnFormat& entry : column_formats_) {
    if (column >= entry.first && column <= entry.last) return entry.format;
  }
  return 0;
}

void WorksheetEditor::set_format_index(std::uint32_t row, std::uint32_t column, std::uint32_t index) {
  if (find_cell(row, column) && format_index(row, column) == index) return;
  pugi::xml_node cell = cell_for_writing(row, column);
  set_attribute(cell, "s", std::to_string(index));
}

void WorksheetEditor::extend_dimension(std::uint32_t row, std::uint32_t column) {
  pugi::xml_node dimension = child_named(document_->document_element(), "dimension");
  if (!dimension) return;
  const auto range = parse_cell_range(dimension.attribute("ref").value());
  CellAddress first{row, column}, last{row, column};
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
  if (!list) list = root.insert_child_before(name("cols").c_str(), sheet_data_);
  const std::string col_name = name("col");
  for (const std::uint32_t column : columns) {
    pugi::xml_node covering;
    pugi::xml_node next_entry;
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
      covering.append_attribute("width").set_value("8.38");
    } else {
      const std::uint32_t min = covering.attribute("min").as_uint(0), max = covering.attribute("max").as_uint(0);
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

void WorksheetEditor::replace_rows(std::string rows_xml, const UsedRange& range) {
  changed_ = true;
  while (sheet_data_.first_child()) sheet_data_.remove_child(sheet_data_.first_child());
  rows_.clear();
  tail_marker_ = sheet_data_.append_child(pugi::node_comment);
  tail_marker_.set_value(kReplacedRowsMarker);
  replaced_rows_ = std::move(rows_xml);
  pugi::xml_node dimension = child_named(document_->document_element(), "dimension");
  if (dimension) {
    const std::string ref = range.empty ? "A1"
                                        : cell_address_text({range.first_row, range.first_column}) + ":" +
                                              cell_address_text({range.last_row, range.last_column});
    set_attribute(dimension, "ref", ref);
  }
}

std::optional<std::pair<std::size_t, std::size_t>> WorksheetEditor::text_merges() const {
  if (tail_offset_ >= source_text_.size()) return std::nullopt;
  const std::string element = name("mergeCells");
  const std::string_view rest = std::string_view(source_text_).substr(sheet_data_end_);
  std::size_t start = rest.find("<" + element);
  while (start != std::string_view::npos) {
    const char after = start + 1 + element.size() < rest.size() ? rest[start + 1 + element.size()] : '\0';
    if (after == ' ' || after == '>' || after == '/' || after == '\t' || after == '\n' || after == '\r') break;
    start = rest.find("<" + element, start + 1);
  }
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t open_end = rest.find('>', start);
  if (open_end == std::string_view::npos) return std::nullopt;
  std::size_t end = open_end + 1;
  if (rest[open_end - 1] != '/') {
    const std::string close = "</" + element + ">";
    const std::size_t close_at = rest.find(close, open_end);
    if (close_at == std::string_view::npos) return std::nullopt;
    end = close_at + close.size();
  }
  return std::make_pair(sheet_data_end_ + start, sheet_data_end_ + end);
}

std::vector<std::string> WorksheetEditor::merged_ranges() const {
  std::vector<std::string> ranges;
  auto collect = [&](const pugi::xml_node& list) {
    for (const pugi::xml_node merged : list.children()) {
      if (merged.type() == pugi::node_element && local_name(merged) == "mergeCell") {
        ranges.emplace_back(merged.attribute("ref").value());
      }
    }
  };
  if (const pugi::xml_node list = child_named(document_->document_element(), "mergeCells")) {
    collect(list);
  } else if (const auto place = text_merges()) {
    if (auto parsed = parse_xml_part(std::string_view(source_text_).substr(place->first, place->second - place->first))) {
      collect(parsed.value()->document_element());
    }
  }
  return ranges;
}

std::string WorksheetEditor::serialize() const {
  std::string text = serialize_xml_part(*document_);
  if (!tail_marker_) return text;
  // The tree ends in the marker and the closing tags added for parsing; the
  // kept rows and the rest of the worksheet follow the marker's place.
  const bool has_tail = tail_offset_ < source_text_.size();
  if (replaced_rows_) {
    const std::string marker_text = std::string("<!--") + kReplacedRowsMarker + "-->";
    const auto marker = text.rfind(marker_text);
    if (marker == std::string::npos) return text;
    // The new rows take the marker's place; after them comes the rest of the
    // worksheet, from the tree or, past rows kept as text, from the source.
    std::string rest = has_tail ? source_text_.substr(sheet_data_end_) : text.substr(marker + marker_text.size());
    text.resize(marker);
    text += *replaced_rows_;
    text += rest;
    return text;
  }
  const auto marker = text.rfind("<!---->");
  if (marker != std::string::npos) text.resize(marker);
  text.append(source_text_, tail_offset_, std::string::npos);
  return text;
}

Result<std::unique_ptr<WorksheetEditor>> WorksheetEditor::parse_beginning(std::string beginning_text,
                                                                          const UsedRange& whole_range,
                                                                          const SharedStrings& shared_strings,
                                                                          std::uint64_t page_rows) {
  auto parsed = parse(std::move(beginning_text), shared_strings, page_rows);
  if (!parsed) return parsed;
  parsed.value()->used_range_ = whole_range;
  parsed.value()->beginning_only_ = true;
  return parsed;
}

std::string WorksheetEditor::take_serialized() {
  if (replaced_rows_ || !tail_marker_) return serialize();
  std::string head = serialize_xml_part(*document_);
  const auto marker = head.rfind("<!---->");
  if (marker != std::string::npos) head.resize(marker);
  std::string text = std::move(source_text_);
  text.replace(0, tail_offset_, head);
  return text;
}

}  // namespace qv::xlsx
