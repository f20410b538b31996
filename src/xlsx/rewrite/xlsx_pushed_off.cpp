/*
 * Finds the first cell that an inserted row or column would push past the sheet's limit, by
 * checking the last row's or last column's values, the merged ranges reaching that limit, and the
 * note cells. It also lists the cells that the notes of a worksheet belong to, reading each notes
 * part as the edits leave it.
 */
#include "xlsx/rewrite/xlsx_pushed_off.h"

#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_texts.h"
#include "xlsx/rewrite/xlsx_related_parts.h"
#include "xlsx/rewrite/xlsx_xml_part.h"

namespace qv::xlsx {

std::optional<CellAddress> first_cell_pushed_off(const WorksheetEditor& editor, const std::vector<CellAddress>& notes,
                                                 bool rows) {
  std::optional<CellAddress> first;
  // The first along the last row (or column) wins.
  auto consider = [&](CellAddress cell) {
    // When rows are inserted the leftmost cell of the last row wins; when columns are inserted the
    // topmost cell of the last column wins.
    if (!first || (rows ? cell.column < first->column : cell.row < first->row)) first = cell;
  };
  const UsedRange& used = editor.used_range();
  // Filled cells are looked at only when the used range reaches the limit. For rows, the first
  // filled column of the last row is taken. For columns, rows are walked in the order listed,
  // stopping at the first whose last filled column is the limit.
  if (!used.empty && rows && used.last_row == kMaxRows) {
    const auto filled = editor.filled_columns(kMaxRows);
    if (!filled.empty()) consider({kMaxRows, filled.front()});
  } else if (!used.empty && !rows && used.last_column == kMaxColumns) {
    for (const std::uint32_t row : editor.row_numbers()) {
      const auto filled = editor.filled_columns(row);
      if (!filled.empty() && filled.back() == kMaxColumns) {
        consider({row, kMaxColumns});
        break;
      }
    }
  }
  for (const std::string& merged : editor.merged_ranges()) {
    const auto range = parse_cell_range(merged);
    // A merged range that does not parse is skipped; one that reaches the limit counts at its
    // first column, or at its first row.
    if (!range) continue;
    if (rows && range->second.row == kMaxRows) consider({kMaxRows, range->first.column});
    if (!rows && range->second.column == kMaxColumns) consider({range->first.row, kMaxColumns});
  }
  for (const CellAddress& note : notes) {
    if (rows ? note.row == kMaxRows : note.column == kMaxColumns) consider(note);
  }
  return first;
}

Result<std::vector<CellAddress>> note_cells(const ZipPackage& package, const PackageEdits& edits,
                                            const std::string& part, std::string_view sheet) {
  std::vector<CellAddress> cells;
  for (const RelatedPart& related : related_parts(package, part, {"comments"})) {
    // A notes part the relationships name but the package lacks holds no notes.
    if (related.type != "comments" || (!package.find(related.part) && !edits.replaced.contains(related.part))) continue;
    std::string stored;
    auto notes = read_edited_xml(package, edits, related.part, stored, of_sheet(sheet));
    if (!notes) {
      return Result<std::vector<CellAddress>>::failure(unreadable_part_text(stored, of_sheet(sheet), notes.message()));
    }
    const pugi::xml_node list = child_named(notes.value()->document_element(), "commentList");
    for (const pugi::xml_node note : list.children()) {
      // Only elements whose local name is comment count, whatever their namespace prefix; a
      // comment whose ref does not parse as a cell address is skipped.
      if (note.type() != pugi::node_element || local_name(note) != "comment") continue;
      if (const auto cell = parse_cell_address(note.attribute("ref").value())) cells.push_back(*cell);
    }
  }
  return cells;
}

}  // namespace qv::xlsx
