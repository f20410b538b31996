#include "xlsx/rewrite/xlsx_moved_parts.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "xlsx/xlsx_cell_address.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_texts.h"
#include "xlsx/rewrite/xlsx_xml_part.h"
#include "xlsx/rewrite/xlsx_xml_text_edit.h"

namespace qv::xlsx {

namespace {

XmlTagEdit keep() { return {}; }
XmlTagEdit remove_element() {
  XmlTagEdit edit;
  edit.remove = true;
  return edit;
}
XmlTagEdit set_text(std::string text) {
  XmlTagEdit edit;
  edit.text = std::move(text);
  return edit;
}

std::optional<std::int64_t> number_of(std::string_view text) {
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The text of a formula moved, as an edit of its element (none when unchanged).
XmlTagEdit moved_formula_text(const std::optional<std::string>& text, const ReferenceMoves& moves, std::string_view home) {
  if (!text || text->empty()) return keep();
  std::string moved = moves.formula(*text, home);
  if (moved == *text) return keep();
  return set_text(std::move(moved));
}

// An attribute holding a list of ranges, moved; the element goes when none is left.
XmlTagEdit moved_range_list(const XmlStartTag& tag, std::string_view attribute, const ReferenceMoves& moves,
                            std::string_view sheet) {
  const std::string* value = tag.attribute(attribute);
  if (value == nullptr) return keep();
  std::string moved = moves.range_list(*value, sheet);
  if (moved == *value) return keep();
  if (moved.empty()) return remove_element();
  XmlTagEdit edit;
  edit.attributes.emplace_back(std::string(attribute), std::move(moved));
  return edit;
}

// A merged range's element moved (moved_merged_range); it goes when the range is no merge any more.
XmlTagEdit moved_merge(const XmlStartTag& tag, const ReferenceMoves& moves, std::string_view sheet) {
  const std::string* ref = tag.attribute("ref");
  if (ref == nullptr || !parse_cell_range(*ref)) return keep();
  const auto moved = moved_merged_range(*ref, moves, sheet);
  if (!moved) return remove_element();
  if (*moved == *ref) return keep();
  XmlTagEdit edit;
  edit.attributes.emplace_back("ref", *moved);
  return edit;
}

// A cell attribute ("A1") moved with its cell; none when the cell went.
std::optional<std::string> moved_cell_text(const std::string& text, const ReferenceMoves& moves, std::string_view sheet) {
  const auto address = parse_cell_address(text);
  if (!address) return text;
  const auto moved = moves.cell(*address, sheet);
  if (!moved) return std::nullopt;
  return cell_address_text(*moved);
}

// The number of frozen rows or columns: as many as the frozen ones became
// (rows inserted at the first unfrozen one go below the split).
std::optional<std::string> moved_split(const std::string* split, const AxisMoves& axis, std::uint32_t limit) {
  if (split == nullptr) return std::nullopt;
  const auto count = number_of(*split);
  if (!count || *count <= 0 || *count >= limit) return std::nullopt;
  const auto frozen = axis.interval(1, static_cast<std::uint32_t>(*count));
  if (!frozen) return std::nullopt;
  const std::string moved = std::to_string(frozen->second);
  if (moved == *split) return std::nullopt;
  return moved;
}

// The groups of shared formulas that no longer share one text once moved:
// the text of some cell of the group, moved as that cell reads it, is not
// the group's text moved the same way.
std::set<std::string> shared_groups_to_split(std::string_view text, const ReferenceMoves& moves, std::string_view sheet) {
  std::set<std::string> split;
  if (text.find("shared") == std::string_view::npos) return split;
  struct Master {
    CellAddress at;
    std::string text;
  };
  std::map<std::string, Master> masters;
  CellAddress cell;
  edit_xml_text(text, [&](const XmlStartTag& tag, const std::optional<std::string>& content) -> XmlTagEdit {
    if (tag.local == "c") {
      if (const std::string* r = tag.attribute("r")) cell = parse_cell_address(*r).value_or(CellAddress{});
      return keep();
    }
    if (tag.local != "f") return keep();
    const std::string* type = tag.attribute("t");
    const std::string* group = tag.attribute("si");
    if (type == nullptr || *type != "shared" || group == nullptr || split.contains(*group)) return keep();
    if (content && !content->empty()) {
      masters[*group] = Master{cell, *content};
      if (moves.formula(*content, sheet) != *content) split.insert(*group);
      return keep();
    }
    const auto master = masters.find(*group);
    if (master == masters.end()) return keep();
    const std::string own = shift_formula_references(master->second.text,
                                                     static_cast<std::int64_t>(cell.row) - master->second.at.row,
                                                     static_cast<std::int64_t>(cell.column) - master->second.at.column);
    if (moves.formula(own, sheet) != own) split.insert(*group);
    return keep();
  });
  return split;
}

// The last position of a moved range (`last` before, `moved_last` now) grown
// over the positions inserted right after it: an inserted row or column
// takes the validation of the one before it, as it takes its format. A cell
// that a sort took elsewhere does not grow.
std::uint32_t grown_over_inserts(std::uint32_t last, std::uint32_t moved_last, const AxisMoves& axis,
                                 std::uint32_t limit) {
  if (!axis.moves() || last >= limit || axis.position(last) != moved_last) return moved_last;
  const auto next = axis.interval(last + 1, limit);
  if (!next || next->first <= moved_last + 1) return moved_last;
  return next->first - 1;
}

// One rectangle of cells, rows and columns from 1, ends included.
struct CellBlock {
  std::uint32_t first_row, last_row, first_column, last_column;
};

// Calls `each` with every range of a blank-separated list ("A1:B2 D4"), in order.
template <typename Each>
void for_each_range_item(std::string_view list, Each each) {
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(' ', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view item = list.substr(start, end - start);
    start = end + 1;
    if (!item.empty()) each(item);
  }
}

// The ranges of a validation after a sort (`cell_rows`: source row → row),
// as a spreadsheet moves them: each row of a range goes with its row's
// cells, and pieces that land on adjacent rows over the same columns join
// again. Ranges that name whole rows or columns stay as written.
std::string ranges_sorted_with_rows(std::string_view list, const std::map<std::uint32_t, std::uint32_t>& cell_rows) {
  std::vector<CellBlock> pieces;
  std::vector<std::string> kept_as_written;
  for_each_range_item(list, [&](std::string_view item) {
    const auto range = parse_cell_range(item);
    if (!range) {
      kept_as_written.emplace_back(item);
      return;
    }
    const auto [first, last] = *range;
    const auto piece = [&](std::uint32_t from, std::uint32_t to) {
      pieces.push_back({from, to, first.column, last.column});
    };
    // The rows that stay, between the ones the sort moved; each moved row alone at its new place.
    std::uint32_t staying_from = first.row;
    for (auto moved = cell_rows.lower_bound(first.row); moved != cell_rows.end() && moved->first <= last.row; ++moved) {
      if (moved->first > staying_from) piece(staying_from, moved->first - 1);
      piece(moved->second, moved->second);
      staying_from = moved->first + 1;
    }
    if (staying_from <= last.row) piece(staying_from, last.row);
  });
  std::sort(pieces.begin(), pieces.end(), [](const CellBlock& a, const CellBlock& b) {
    return std::tie(a.first_column, a.last_column, a.first_row) < std::tie(b.first_column, b.last_column, b.first_row);
  });
  std::vector<CellBlock> joined;
  for (const CellBlock& piece : pieces) {
    CellBlock* before = joined.empty() ? nullptr : &joined.back();
    if (before && before->first_column == piece.first_column && before->last_column == piece.last_column &&
        piece.first_row <= std::uint64_t{before->last_row} + 1) {
      before->last_row = std::max(before->last_row, piece.last_row);
    } else {
      joined.push_back(piece);
    }
  }
  std::sort(joined.begin(), joined.end(), [](const CellBlock& a, const CellBlock& b) {
    return std::tie(a.first_row, a.first_column) < std::tie(b.first_row, b.first_column);
  });
  std::string moved;
  for (const CellBlock& block : joined) {
    if (!moved.empty()) moved += ' ';
    const CellAddress first{block.first_row, block.first_column}, last{block.last_row, block.last_column};
    moved += cell_address_text(first);
    if (block.first_row != block.last_row || block.first_column != block.last_column) moved += ":" + cell_address_text(last);
  }
  for (const std::string& item : kept_as_written) {
    if (!moved.empty()) moved += ' ';
    moved += item;
  }
  return moved;
}

// The ranges of a validation or conditional format, which belong to their
// cells as their formats do: each follows the inserts and deletes and grows
// over rows and columns inserted right after it; a sort takes a validation's
// cells with their rows (ranges_sorted_with_rows). "" when none is left.
std::string moved_cell_rule_ranges(std::string_view list, const ReferenceMoves& moves, std::string_view sheet,
                                   bool follows_sorts) {
  const SheetMoves* own = moves.of(sheet);
  if (follows_sorts && own && !own->cell_rows.empty()) return ranges_sorted_with_rows(list, own->cell_rows);
  std::string moved;
  for_each_range_item(list, [&](std::string_view item) {
    std::optional<std::string> item_moved = moves.range(item, sheet);
    if (!item_moved) return;
    const auto before = parse_cell_range(item);
    const auto after = parse_cell_range(*item_moved);
    if (own && before && after) {
      const CellAddress last{grown_over_inserts(before->second.row, after->second.row, own->rows, kMaxRows),
                             grown_over_inserts(before->second.column, after->second.column, own->columns, kMaxColumns)};
      if (last.row != after->second.row || last.column != after->second.column) {
        item_moved = cell_address_text(after->first) + ":" + cell_address_text(last);
      }
    }
    if (!moved.empty()) moved += ' ';
    moved += *item_moved;
  });
  return moved;
}

// The columns of an autofilter as they moved: its criteria (filterColumn)
// count their column from the filter's first one, so each follows its
// column; a criterion on a deleted column goes.
struct FilterColumns {
  std::uint32_t first_before = 0, first_after = 0;
};

std::optional<FilterColumns> filter_columns_of(const std::string& ref, const AxisMoves& columns) {
  const auto range = parse_cell_range(ref);
  if (!range) return std::nullopt;
  const auto moved = columns.interval(range->first.column, range->second.column);
  if (!moved) return std::nullopt;
  return FilterColumns{range->first.column, moved->first};
}

XmlTagEdit moved_filter_column(const XmlStartTag& tag, const std::optional<FilterColumns>& filter,
                               const AxisMoves& columns) {
  const std::string* id = tag.attribute("colId");
  if (!filter || id == nullptr) return keep();
  const auto offset = number_of(*id);
  if (!offset || *offset < 0 || *offset >= static_cast<std::int64_t>(kMaxColumns)) return keep();
  const auto to = columns.position(static_cast<std::uint32_t>(filter->first_before + *offset));
  if (!to) return remove_element();
  const std::string moved = std::to_string(*to - filter->first_after);
  if (moved == *id) return keep();
  XmlTagEdit edit;
  edit.attributes.emplace_back("colId", moved);
  return edit;
}

// A stored sort (sortState) over rows that a sort moved describes an order
// the rows no longer have, so it goes, its conditions with it.
bool sort_state_outdated(const XmlStartTag& tag, const SheetMoves* own) {
  if (own == nullptr || own->cell_rows.empty()) return false;
  const std::string* ref = tag.attribute("ref");
  const auto range = ref ? parse_cell_range(*ref) : std::nullopt;
  if (!range) return false;
  const auto moved = own->cell_rows.lower_bound(range->first.row);
  return moved != own->cell_rows.end() && moved->first <= range->second.row;
}

// A "ref" attribute holding a range, moved; the element goes when its cells all went.
XmlTagEdit moved_ref_or_removed(const XmlStartTag& tag, const ReferenceMoves& moves, std::string_view sheet) {
  const std::string* ref = tag.attribute("ref");
  if (ref == nullptr) return keep();
  const auto moved = moves.range(*ref, sheet);
  if (!moved) return remove_element();
  if (*moved == *ref) return keep();
  XmlTagEdit edit;
  edit.attributes.emplace_back("ref", *moved);
  return edit;
}

// An extension's rule or validation (x14) names its cells in a child
// element (xm:sqref) after its rules: the ordinals, among such elements in
// document order, of those whose cells all went, so that they go whole.
std::set<std::size_t> extension_ranges_gone(std::string_view text, const ReferenceMoves& moves, std::string_view sheet) {
  std::set<std::size_t> gone;
  if (text.find("sqref>") == std::string_view::npos) return gone;
  std::size_t ordinal = 0;
  bool validation = false;
  edit_xml_text(text, [&](const XmlStartTag& tag, const std::optional<std::string>& content) -> XmlTagEdit {
    if ((tag.local == "conditionalFormatting" || tag.local == "dataValidation") && tag.attribute("sqref") == nullptr) {
      ++ordinal;
      validation = tag.local == "dataValidation";
    } else if (tag.local == "sqref" && content && ordinal > 0) {
      const std::string moved = moved_cell_rule_ranges(*content, moves, sheet, validation);
      if (moved.empty()) gone.insert(ordinal);
    }
    return keep();
  });
  return gone;
}

}  // namespace

std::optional<std::string> moved_merged_range(std::string_view ref, const ReferenceMoves& moves, std::string_view sheet) {
  const auto range = parse_cell_range(ref);
  if (!range) return std::string(ref);
  std::optional<std::string> moved;
  const SheetMoves* own = moves.of(sheet);
  if (range->first.row == range->second.row || (own && !own->cell_rows.empty())) {
    // Its rows' cells stayed together, or a sort parted them and the merge
    // would cover other cells.
    const auto first = moves.cell(range->first, sheet), last = moves.cell(range->second, sheet);
    bool together = first && last && last->row - first->row == range->second.row - range->first.row;
    for (std::uint32_t r = range->first.row; together && r <= range->second.row; ++r) {
      const auto cell = moves.cell({r, range->first.column}, sheet);
      together = cell && cell->row == first->row + (r - range->first.row);
    }
    if (together) {
      moved = cell_address_text(*first) + ":" + cell_address_text(*last);
    } else if (range->first.row != range->second.row) {
      return std::nullopt;
    }
  }
  if (!moved) moved = moves.range(ref, sheet);
  if (!moved || moved->find(':') == std::string::npos) return std::nullopt;
  return moved;
}

std::string move_worksheet_addresses(std::string_view text, const ReferenceMoves& moves, std::string_view sheet,
                                     bool rows_written) {
  const std::set<std::string> split = rows_written ? std::set<std::string>{} : shared_groups_to_split(text, moves, sheet);
  const SheetMoves* own = moves.of(sheet);
  const std::set<std::size_t> extensions_gone =
      own == nullptr ? std::set<std::size_t>{} : extension_ranges_gone(text, moves, sheet);
  std::size_t extension_ordinal = 0;
  bool in_validation = false;  // the extension element whose xm:sqref comes next is a validation
  std::optional<FilterColumns> filter;  // the autofilter whose criteria come next
  struct Master {
    CellAddress at;
    std::string text;
  };
  std::map<std::string, Master> masters;
  CellAddress cell;
  return edit_xml_text(text, [&](const XmlStartTag& tag, const std::optional<std::string>& content) -> XmlTagEdit {
    const std::string_view local = tag.local;
    if (local == "sheetData" && rows_written) {
      XmlTagEdit edit;
      edit.verbatim = true;
      return edit;
    }
    if (local == "c") {
      if (const std::string* r = tag.attribute("r")) cell = parse_cell_address(*r).value_or(CellAddress{});
      return keep();
    }
    if (local == "f") {
      const std::string* type = tag.attribute("t");
      const std::string* group = tag.attribute("si");
      if (type && *type == "shared" && group && split.contains(*group)) {
        // The group becomes one formula per cell, each moved as it reads there.
        std::string own_text;
        if (content && !content->empty()) {
          masters[*group] = Master{cell, *content};
          own_text = *content;
        } else if (const auto master = masters.find(*group); master != masters.end()) {
          own_text = shift_formula_references(master->second.text,
                                              static_cast<std::int64_t>(cell.row) - master->second.at.row,
                                              static_cast<std::int64_t>(cell.column) - master->second.at.column);
        } else {
          return keep();
        }
        XmlTagEdit edit = set_text(moves.formula(own_text, sheet));
        edit.attributes = {{"t", std::nullopt}, {"si", std::nullopt}, {"ref", std::nullopt}};
        return edit;
      }
      return moved_formula_text(content, moves, sheet);
    }
    if (local == "formula" || local == "formula1" || local == "formula2") return moved_formula_text(content, moves, sheet);
    if (own == nullptr) {
      if (local == "hyperlink") {
        const std::string* location = tag.attribute("location");
        if (location == nullptr) return keep();
        std::string moved = moves.formula(*location, sheet);
        if (moved == *location) return keep();
        XmlTagEdit edit;
        edit.attributes.emplace_back("location", std::move(moved));
        return edit;
      }
      return keep();
    }
    // The moved sheet's own ranges.
    if (local == "mergeCell") return moved_merge(tag, moves, sheet);
    if ((local == "conditionalFormatting" || local == "dataValidation") && tag.attribute("sqref") == nullptr) {
      // An extension's (x14) element: its cells follow in xm:sqref.
      in_validation = local == "dataValidation";
      if (extensions_gone.contains(++extension_ordinal)) return remove_element();
      return keep();
    }
    if (local == "dataValidation" || local == "conditionalFormatting") {
      const std::string* list = tag.attribute("sqref");
      std::string moved = moved_cell_rule_ranges(*list, moves, sheet, local == "dataValidation");
      if (moved == *list) return keep();
      if (moved.empty()) return remove_element();
      XmlTagEdit edit;
      edit.attributes.emplace_back("sqref", std::move(moved));
      return edit;
    }
    if (local == "ignoredError" || local == "protectedRange") {
      return moved_range_list(tag, "sqref", moves, sheet);
    }
    if (local == "sqref") {
      if (!content) return keep();
      std::string moved = moved_cell_rule_ranges(*content, moves, sheet, in_validation);
      if (moved.empty() || moved == *content) return keep();
      return set_text(std::move(moved));
    }
    if (local == "autoFilter") {
      const std::string* ref = tag.attribute("ref");
      if (ref == nullptr) return keep();
      filter = filter_columns_of(*ref, own->columns);
      return moved_ref_or_removed(tag, moves, sheet);
    }
    if (local == "filterColumn") return moved_filter_column(tag, filter, own->columns);
    if (local == "sortState" && sort_state_outdated(tag, own)) return remove_element();
    if (local == "sortState" || local == "sortCondition") return moved_ref_or_removed(tag, moves, sheet);
    if (local == "hyperlink") {
      XmlTagEdit edit;
      if (const std::string* ref = tag.attribute("ref")) {
        std::optional<std::string> moved;
        if (ref->find(':') == std::string::npos) {
          moved = moved_cell_text(*ref, moves, sheet);
        } else {
          moved = moves.range(*ref, sheet);
        }
        if (!moved) return remove_element();
        if (*moved != *ref) edit.attributes.emplace_back("ref", *moved);
      }
      if (const std::string* location = tag.attribute("location")) {
        std::string moved = moves.formula(*location, sheet);
        if (moved != *location) edit.attributes.emplace_back("location", std::move(moved));
      }
      return edit;
    }
    if (local == "pane") {
      const std::string* state = tag.attribute("state");
      XmlTagEdit edit;
      const bool frozen = state && (*state == "frozen" || *state == "frozenSplit");
      std::optional<std::int64_t> rows_frozen, columns_frozen;
      if (frozen) {
        if (auto rows = moved_split(tag.attribute("ySplit"), own->rows, kMaxRows)) {
          rows_frozen = number_of(*rows);
          edit.attributes.emplace_back("ySplit", *rows);
        }
        if (auto columns = moved_split(tag.attribute("xSplit"), own->columns, kMaxColumns)) {
          columns_frozen = number_of(*columns);
          edit.attributes.emplace_back("xSplit", *columns);
        }
      }
      if (const std::string* top_left = tag.attribute("topLeftCell")) {
        if (const auto address = parse_cell_address(*top_left)) {
          // The first cell below and right of a split that moved follows it;
          // a frozen pane without a split on one axis starts that axis at 1.
          const std::optional<std::int64_t> none = frozen ? std::optional<std::int64_t>(0) : std::nullopt;
          const auto y = tag.attribute("ySplit") ? number_of(*tag.attribute("ySplit")) : none;
          const auto x = tag.attribute("xSplit") ? number_of(*tag.attribute("xSplit")) : none;
          std::optional<std::uint32_t> row, column;
          if (frozen && y && address->row == *y + 1) {
            row = static_cast<std::uint32_t>(rows_frozen.value_or(*y) + 1);
          } else if (const auto moved = own->rows.interval(address->row, kMaxRows)) {
            row = moved->first;
          }
          if (frozen && x && address->column == *x + 1) {
            column = static_cast<std::uint32_t>(columns_frozen.value_or(*x) + 1);
          } else if (const auto moved = own->columns.interval(address->column, kMaxColumns)) {
            column = moved->first;
          }
          if (row && column) {
            const std::string moved = cell_address_text({*row, *column});
            if (moved != *top_left) edit.attributes.emplace_back("topLeftCell", moved);
          }
        }
      }
      return edit;
    }
    if (local == "selection") {
      XmlTagEdit edit;
      const std::string* active = tag.attribute("activeCell");
      std::optional<std::string> active_moved;
      if (active) {
        active_moved = moves.range(*active, sheet);
        if (active_moved && *active_moved != *active) edit.attributes.emplace_back("activeCell", *active_moved);
      }
      if (const std::string* list = tag.attribute("sqref")) {
        std::string moved = moves.range_list(*list, sheet);
        if (moved.empty()) moved = active_moved.value_or("A1");
        if (moved != *list) edit.attributes.emplace_back("sqref", moved);
      }
      return edit;
    }
    return keep();
  });
}

std::string move_defined_names(std::string_view text, const ReferenceMoves& moves) {
  return edit_xml_text(text, [&](const XmlStartTag& tag, const std::optional<std::string>& content) -> XmlTagEdit {
    if (tag.local != "definedName") return keep();
    return moved_formula_text(content, moves, "");
  });
}

std::string move_chart_references(std::string_view text, const ReferenceMoves& moves) {
  return edit_xml_text(text, [&](const XmlStartTag& tag, const std::optional<std::string>& content) -> XmlTagEdit {
    if (tag.local != "f") return keep();
    return moved_formula_text(content, moves, "");
  });
}

namespace {

// The table's columns after columns inside it were inserted or deleted: a
// deleted column's entry goes, an inserted column gets an entry named
// "Column" and its place in the table (made unique), as a spreadsheet names it.
std::string with_moved_table_columns(const std::string& text, std::uint32_t first, std::uint32_t last,
                                     std::uint32_t header_row, const AxisMoves& columns, const MovedCellText& header_text,
                                     std::string_view part, std::string_view sheet) {
  auto parsed = parse_xml_part(text, part, "a table of " + of_sheet(sheet));
  if (!parsed) return text;
  pugi::xml_node list = child_named(parsed.value()->document_element(), "tableColumns");
  if (!list) return text;
  std::vector<pugi::xml_node> entries;
  std::set<std::string> names;
  std::uint32_t next_id = 1;
  for (pugi::xml_node entry : list.children()) {
    if (entry.type() != pugi::node_element || local_name(entry) != "tableColumn") continue;
    entries.push_back(entry);
    names.insert(entry.attribute("name").value());
    next_id = std::max(next_id, entry.attribute("id").as_uint(0) + 1);
  }
  if (entries.size() != static_cast<std::size_t>(last - first + 1)) return text;
  const auto moved = columns.interval(first, last);
  if (!moved) return text;
  const std::string entry_name = prefix_of(list) + "tableColumn";
  // Each new place of the table from its first column on, with the entry that is there.
  std::vector<std::pair<std::uint32_t, pugi::xml_node>> placed;
  for (std::uint32_t k = 0; k < entries.size(); ++k) {
    if (const auto to = columns.position(first + k)) {
      placed.emplace_back(*to, entries[k]);
    } else {
      list.remove_child(entries[k]);
    }
  }
  pugi::xml_node after;
  std::size_t at = 0;
  for (std::uint32_t column = moved->first; column <= moved->second; ++column) {
    if (at < placed.size() && placed[at].first == column) {
      after = placed[at++].second;
      continue;
    }
    pugi::xml_node added = after ? list.insert_child_after(entry_name.c_str(), after) : list.prepend_child(entry_name.c_str());
    // Named as its header cell shows it, so that the two agree as a
    // spreadsheet requires; else as a spreadsheet names a new column.
    std::optional<std::string> name_shown =
        header_row != 0 && header_text ? header_text({header_row, column}) : std::nullopt;
    const auto taken = [&](const std::string& wanted) {
      return std::any_of(names.begin(), names.end(), [&](const std::string& other) {
        return other.size() == wanted.size() &&
               std::equal(other.begin(), other.end(), wanted.begin(), [](char a, char b) {
                 return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
      });
    };
    std::string name = name_shown && !name_shown->empty() && !taken(*name_shown)
                           ? *name_shown
                           : "Column" + std::to_string(column - moved->first + 1);
    for (int n = 2; taken(name); ++n) name = "Column" + std::to_string(column - moved->first + 1) + "_" + std::to_string(n);
    names.insert(name);
    added.append_attribute("id").set_value(next_id++);
    added.append_attribute("name").set_value(name.c_str());
    after = added;
  }
  set_attribute(list, "count", std::to_string(moved->second - moved->first + 1));
  return serialize_xml_part(*parsed.value());
}

}  // namespace

std::string move_table_addresses(std::string_view text, const ReferenceMoves& moves, std::string_view sheet,
                                 const MovedCellText& header_text, std::string_view part) {
  std::optional<std::pair<CellAddress, CellAddress>> table_range;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> moved_rows;  // the table's rows where they went
  bool has_header = true;
  const SheetMoves* own = moves.of(sheet);
  std::optional<FilterColumns> filter;  // the table's autofilter, whose criteria come next
  std::string moved = edit_xml_text(text, [&](const XmlStartTag& tag, const std::optional<std::string>& content) -> XmlTagEdit {
    const std::string_view local = tag.local;
    if (own && local == "autoFilter") {
      if (const std::string* ref = tag.attribute("ref")) filter = filter_columns_of(*ref, own->columns);
    }
    if (own && local == "filterColumn") return moved_filter_column(tag, filter, own->columns);
    if (local == "sortState" && sort_state_outdated(tag, own)) return remove_element();
    // A sort condition on a deleted column goes.
    if (local == "sortCondition") return moved_ref_or_removed(tag, moves, sheet);
    if (local == "table" || local == "autoFilter" || local == "sortState") {
      const std::string* ref = tag.attribute("ref");
      if (ref == nullptr) return keep();
      const auto moved_ref = moves.range(*ref, sheet);
      if (local == "table") {
        table_range = parse_cell_range(*ref);
        const auto moved_range = moved_ref ? parse_cell_range(*moved_ref) : std::nullopt;
        if (moved_range) moved_rows = std::pair(moved_range->first.row, moved_range->second.row);
        const std::string* header_rows = tag.attribute("headerRowCount");
        has_header = header_rows == nullptr || *header_rows != "0";
      }
      if (!moved_ref || *moved_ref == *ref) return keep();
      XmlTagEdit edit;
      edit.attributes.emplace_back("ref", *moved_ref);
      return edit;
    }
    if (local == "calculatedColumnFormula" || local == "totalsRowFormula") return moved_formula_text(content, moves, sheet);
    return keep();
  });
  if (own && table_range && own->columns.moves()) {
    const std::uint32_t header_row = has_header && moved_rows ? moved_rows->first : 0;
    moved = with_moved_table_columns(moved, table_range->first.column, table_range->second.column, header_row,
                                     own->columns, header_text, part, sheet);
  }
  return moved;
}

std::string move_notes(std::string_view text, const ReferenceMoves& moves, std::string_view sheet) {
  return edit_xml_text(text, [&](const XmlStartTag& tag, const std::optional<std::string>&) -> XmlTagEdit {
    if (tag.local != "comment") return keep();
    const std::string* ref = tag.attribute("ref");
    if (ref == nullptr) return keep();
    const auto moved = moved_cell_text(*ref, moves, sheet);
    if (!moved) return remove_element();
    if (*moved == *ref) return keep();
    XmlTagEdit edit;
    edit.attributes.emplace_back("ref", *moved);
    return edit;
  });
}

std::string move_note_shapes(std::string_view text, const ReferenceMoves& moves, std::string_view sheet) {
  // First the cell of each note's shape (its x:Row and x:Column, from 0).
  struct Shape {
    std::optional<std::int64_t> row, column;
  };
  std::vector<Shape> shapes;
  edit_xml_text(text, [&](const XmlStartTag& tag, const std::optional<std::string>& content) -> XmlTagEdit {
    if (tag.local == "shape") shapes.emplace_back();
    if (!shapes.empty() && content) {
      if (tag.local == "Row") shapes.back().row = number_of(*content);
      if (tag.local == "Column") shapes.back().column = number_of(*content);
    }
    return keep();
  });
  std::size_t index = 0;
  std::optional<CellAddress> from, to;
  auto moved_cell = [&](const Shape& shape) -> std::optional<CellAddress> {
    if (!shape.row || !shape.column || *shape.row < 0 || *shape.column < 0) return std::nullopt;
    return moves.cell({static_cast<std::uint32_t>(*shape.row + 1), static_cast<std::uint32_t>(*shape.column + 1)}, sheet);
  };
  return edit_xml_text(text, [&](const XmlStartTag& tag, const std::optional<std::string>& content) -> XmlTagEdit {
    if (tag.local == "shape") {
      const Shape& shape = shapes[std::min(index++, shapes.size() - 1)];
      from.reset(), to.reset();
      if (!shape.row || !shape.column) return keep();
      from = CellAddress{static_cast<std::uint32_t>(*shape.row + 1), static_cast<std::uint32_t>(*shape.column + 1)};
      to = moved_cell(shape);
      if (!to) return remove_element();
      return keep();
    }
    if (!from || !to || !content) return keep();
    if (tag.local == "Row") return set_text(std::to_string(to->row - 1));
    if (tag.local == "Column") return set_text(std::to_string(to->column - 1));
    if (tag.local == "Anchor") {
      // Left column, offset, top row, offset, right column, offset, bottom row, offset.
      std::vector<std::int64_t> values;
      std::size_t start = 0;
      while (start <= content->size()) {
        std::size_t end = content->find(',', start);
        if (end == std::string::npos) end = content->size();
        std::string_view field = std::string_view(*content).substr(start, end - start);
        while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
        while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
        const auto value = number_of(field);
        if (!value) return keep();
        values.push_back(*value);
        start = end + 1;
      }
      if (values.size() != 8) return keep();
      const std::int64_t rows = static_cast<std::int64_t>(to->row) - from->row;
      const std::int64_t columns = static_cast<std::int64_t>(to->column) - from->column;
      values[0] += columns, values[4] += columns, values[2] += rows, values[6] += rows;
      std::string moved;
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) moved += ", ";
        moved += std::to_string(std::max<std::int64_t>(values[i], 0));
      }
      return set_text(moved);
    }
    return keep();
  });
}

std::string move_drawing_anchors(std::string_view text, const ReferenceMoves& moves, std::string_view sheet) {
  const SheetMoves* own = moves.of(sheet);
  if (own == nullptr) return std::string(text);
  bool in_anchor_cell = false;
  return edit_xml_text(text, [&](const XmlStartTag& tag, const std::optional<std::string>& content) -> XmlTagEdit {
    if (tag.local == "from" || tag.local == "to") {
      in_anchor_cell = true;
      return keep();
    }
    if (!in_anchor_cell || !content || (tag.local != "row" && tag.local != "col")) return keep();
    const bool row = tag.local == "row";
    if (!row) in_anchor_cell = tag.local == "col";  // the column comes first, the row ends the place
    const auto value = number_of(*content);
    if (!value || *value < 0) return keep();
    const std::uint32_t limit = row ? kMaxRows : kMaxColumns;
    if (*value >= limit) return keep();
    const auto moved = (row ? own->rows : own->columns).interval(static_cast<std::uint32_t>(*value + 1), limit);
    if (!moved) return keep();
    const std::string text_moved = std::to_string(moved->first - 1);
    if (row) in_anchor_cell = false;
    if (text_moved == *content) return keep();
    return set_text(text_moved);
  });
}

std::optional<std::string> worksheet_cell_text(std::string_view worksheet, CellAddress cell) {
  const std::string needle = " r=\"" + cell_address_text(cell) + "\"";
  const std::size_t at = worksheet.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = worksheet.rfind('<', at);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t tag_end = worksheet.find('>', at);
  if (tag_end == std::string_view::npos) return std::nullopt;
  std::size_t end = tag_end + 1;
  if (worksheet[tag_end - 1] != '/') {
    // The cell's end tag, with the prefix its start tag has ("</c>", "</x:c>").
    const std::size_t name_end = worksheet.find_first_of(" \t\r\n", start);
    const std::string closing = "</" + std::string(worksheet.substr(start + 1, name_end - start - 1)) + ">";
    const std::size_t close = worksheet.find(closing, tag_end);
    if (close == std::string_view::npos) return std::nullopt;
    end = close + closing.size();
  }
  auto parsed = parse_xml_part(worksheet.substr(start, end - start));
  if (!parsed) return std::nullopt;
  const pugi::xml_node element = parsed.value()->document_element();
  const std::string_view type = element.attribute("t").value();
  std::string text;
  if (type == "inlineStr") {
    // The texts of the string and of its runs, not of its phonetic guides.
    const pugi::xml_node string = child_named(element, "is");
    for (const pugi::xml_node piece : string.children()) {
      if (local_name(piece) == "t") text += piece.child_value();
      if (local_name(piece) == "r") text += child_named(piece, "t").child_value();
    }
  } else if (type == "s") {
    return std::nullopt;
  } else {
    text = child_named(element, "v").child_value();
  }
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace qv::xlsx
