/*
 * Keeps table column names in step with edited header cells, and rewrites the structured
 * references that name a renamed column. rename_edited_table_columns reads each table part of
 * every changed worksheet and compares each edited header cell with its column's stored name. It
 * makes the new text non-empty and unique, writes it back to the cell and the table part, and
 * returns one rename per column. rename_table_column_formulas then applies those renames to cell
 * formulas, to the table formulas of the sheets holding renamed tables, and to the workbook's
 * defined names, so it must run after the renames are collected. add_deleted_table_columns
 * separately tells the reference moves which table columns a column move deletes.
 */
#include "xlsx/rewrite/xlsx_table_columns.h"

#include <functional>
#include <set>

#include "reading/xlsx/package_parts.h"
#include "xlsx/xlsx_cell_address.h"
#include "xlsx/xlsx_formula_pieces.h"
#include "xlsx/rewrite/xlsx_related_parts.h"
#include "xlsx/xlsx_texts.h"
#include "xlsx/rewrite/xlsx_xml_text_edit.h"
#include "xlsx/rewrite/xlsx_xml_part.h"

namespace qv::xlsx {

namespace {

// Only A to Z are folded, so the bytes of non-ASCII letters must match exactly.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "Sales" and "SALES" match, but "Straße" and "STRASSE" do not, because their lengths differ and
// only ASCII letters fold.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

// A column name inside a structured reference: "'" goes before each of [ ] # '.
std::string escaped_column(std::string_view name) {
  // For example, the name "Q#1" gives "Q'#1", and "a[b]" gives "a'[b']".
  std::string out;
  for (const char c : name) {
    if (c == '[' || c == ']' || c == '#' || c == '\'') out += '\'';
    out += c;
  }
  return out;
}

// One bracketed item naming a column, "[old]" or "[@old]", renamed when it names `old_name`.
bool rename_item(std::string_view item, const TableColumnRename& rename, std::string& out) {
  // `item` includes its own brackets, so it must be at least two characters long. For "[@Price]",
  // `inner` is "@Price", `this_row` is true, and the name compared is "Price".
  std::string_view inner = item.substr(1, item.size() - 2);
  const bool this_row = inner.starts_with('@');
  if (this_row) inner.remove_prefix(1);
  // An item that still holds a bracket is not a plain column name and is copied as is.
  // unescaped_column removes the quote escapes before the comparison, so "a'#b" is compared as
  // "a#b".
  if (inner.find('[') != std::string_view::npos || !same_name(unescaped_column(inner), rename.old_name)) {
    out += item;
    return false;
  }
  // The '@' is kept, and the new name is escaped, so renaming to "x]" writes "[x']]".
  out += this_row ? "[@" : "[";
  out += escaped_column(rename.new_name);
  out += ']';
  return true;
}

// A whole structured reference's brackets, "[...]", with its items renamed.
bool rename_group(std::string_view group, const TableColumnRename& rename, std::string& out) {
  const std::string_view inner = group.substr(1, group.size() - 2);
  // A group without inner brackets is a single item such as "[old]" or "[@old]".
  if (inner.find('[') == std::string_view::npos) return rename_item(group, rename, out);
  // Nested items: [[#This Row],[old]], [[old]:[other]], [@[old]].
  bool changed = false;
  out += '[';
  for (std::size_t i = 0; i < inner.size();) {
    // A quote escapes the next character, so "'[" is copied as two characters and never starts an
    // item.
    if (inner[i] == '\'') {
      out += inner.substr(i, 2);
      i += 2;
      continue;
    }
    if (inner[i] != '[') {
      out += inner[i++];
      continue;
    }
    const std::size_t close = closing_bracket(inner, i);
    // With an unbalanced bracket, the rest of the group is copied unchanged and the walk stops.
    if (close == std::string_view::npos) {
      out += inner.substr(i);
      break;
    }
    // The call comes before `|| changed`, so every item is still written to `out` after the first
    // rename has set `changed`.
    changed = rename_item(inner.substr(i, close - i + 1), rename, out) || changed;
    i = close + 1;
  }
  out += ']';
  return changed;
}

// The first name in `used` (compared without regard to case) that is free:
// `wanted`, else `wanted` with 2, 3, ... after it.
std::string free_name(const std::string& wanted, const std::vector<std::string>& used) {
  // Names compare without regard to ASCII case. With wanted "Total" and used {"total", "Total2"},
  // the result is "Total3".
  auto taken = [&](const std::string& name) {
    for (const std::string& other : used) {
      if (same_name(other, name)) return true;
    }
    return false;
  };
  if (!taken(wanted)) return wanted;
  // The candidates differ from one another only in their number, so each used name can block at
  // most one of them. The loop therefore ends within used.size() + 1 tries.
  for (int n = 2;; ++n) {
    const std::string candidate = wanted + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

// Renames in the text of every element named `element` (a formula, a
// defined name); `inside` tells for a rename whether the element lies in
// its table (given the last cell address met).
std::string rename_in_part(const std::string& text, std::string_view element,
                           const std::vector<TableColumnRename>& renames,
                           const std::function<bool(const TableColumnRename&, std::optional<CellAddress>)>& inside) {
  // The address of the last <c> start tag met is passed to `inside`. A <c> whose r cannot be
  // parsed clears it, and `inside` then gets no cell.
  std::optional<CellAddress> cell;
  return edit_xml_text(text, [&](const XmlStartTag& tag, const std::optional<std::string>& content) {
    XmlTagEdit edit;
    if (tag.local == "c") {
      const std::string* reference = tag.attribute("r");
      cell = reference ? parse_cell_address(*reference) : std::nullopt;
    }
    // Only elements named `element` that have text content are rewritten; every other tag gets an
    // edit with no text.
    if (tag.local != element || !content) return edit;
    std::optional<std::string> renamed;
    for (const TableColumnRename& rename : renames) {
      // The renames are chained: each one works on the result of the one before. Two renames that
      // touch the same formula therefore both take effect. `edit.text` stays empty when none of
      // them changes anything.
      if (auto moved = rename_table_column_references(renamed ? *renamed : *content, rename, inside(rename, cell))) {
        renamed = std::move(*moved);
      }
    }
    edit.text = std::move(renamed);
    return edit;
  });
}

}  // namespace

std::optional<std::string> rename_table_column_references(std::string_view formula, const TableColumnRename& rename,
                                                          bool inside_table) {
  using Kind = FormulaPiece::Kind;
  const std::vector<FormulaPiece> pieces = formula_pieces(formula);
  std::string out;
  bool changed = false;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const FormulaPiece& piece = pieces[k];
    // Only a complete bracket group counts; a group cut off before its ']' is copied as it is.
    const bool whole = piece.kind == Kind::Table && piece.text.size() >= 2 && piece.text.back() == ']';
    // The table's name stands right before its brackets; none inside the table.
    const bool named = k > 0 && pieces[k - 1].kind == Kind::Word;
    // For "Sales[Qty]" with the rename table "sales", old "qty" and new "Amount", the word matches
    // without regard to case. The output is "Sales[Amount]", since the word "Sales" was copied
    // unchanged in the step before.
    if (whole && (named ? same_name(pieces[k - 1].text, rename.table) : inside_table)) {
      changed = rename_group(piece.text, rename, out) || changed;
      continue;
    }
    out += piece.text;
  }
  // Returning nothing lets callers tell "unchanged" apart from a formula that really changed.
  if (!changed) return std::nullopt;
  return out;
}

Result<std::vector<TableColumnRename>> rename_edited_table_columns(
    const ZipPackage& package, const WorkbookParts& parts,
    const std::map<std::string, std::unique_ptr<WorksheetEditor>>& editors, PackageEdits& edits) {
  std::vector<TableColumnRename> renames;
  // Only worksheets whose editor reports a change are visited. The sheet name falls back to the
  // part name when `parts` does not list the part, and it is used only in error texts.
  for (const auto& [sheet_part, editor] : editors) {
    if (!editor->changed()) continue;
    std::string sheet_name = sheet_part;
    for (const SheetEntry& entry : parts.sheets) {
      if (entry.part == sheet_part) sheet_name = entry.name;
    }
    // A worksheet without relationships has no tables.
    for (const RelatedPart& related : related_parts(package, sheet_part, {"table"})) {
      std::string stored_name;
      const std::string whose = "a table of " + of_sheet(sheet_name);
      // `stored_name` receives the name under which the table part's new text is later stored in
      // `edits.replaced`.
      auto document = read_edited_xml(package, edits, related.part, stored_name, whose);
      if (!document) {
        return Status::failure(unreadable_part_text(stored_name, whose, document.message()));
      }
      const pugi::xml_node root = document.value()->document_element();
      const auto range = parse_cell_range(root.attribute("ref").value());
      // A table is skipped when its ref cannot be parsed or when headerRowCount is 0, since it
      // then has no header cells to take names from. A missing headerRowCount counts as one header
      // row.
      if (!range || root.attribute("headerRowCount").as_uint(1) == 0) continue;
      // The table is named by its displayName when it has one, else by its name. This is the name
      // compared with the word before a structured reference.
      const std::string table =
          root.attribute("displayName") ? root.attribute("displayName").value() : root.attribute("name").value();

      std::vector<pugi::xml_node> column_nodes;
      std::vector<std::string> names;
      // The k-th tableColumn element matches the k-th column of the range, counted from the
      // range's first column.
      for (const pugi::xml_node column : child_named(root, "tableColumns").children()) {
        if (column.type() != pugi::node_element || local_name(column) != "tableColumn") continue;
        column_nodes.push_back(column);
        names.emplace_back(column.attribute("name").value());
      }
      bool renamed = false;
      for (std::size_t k = 0; k < column_nodes.size(); ++k) {
        const std::uint32_t row = range->first.row;
        const auto column = static_cast<std::uint32_t>(range->first.column + k);
        // The header row is the range's first row. Columns past the range's last column are
        // skipped, and so are header cells the page did not edit.
        if (column > range->second.column || !editor->edited(row, column)) continue;
        std::string text = editor->value_text(row, column);
        if (text == names[k]) continue;
        // A spreadsheet names a cleared header after its position, and
        // numbers a name another column has.
        if (text.empty()) text = "Column" + std::to_string(k + 1);
        // The column's own name is left out, so only the other columns can force a number. Earlier
        // renames in this table have already updated `names`, so a later column is checked against
        // their new names.
        std::vector<std::string> others = names;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(k));
        // With headers {"A", "B"} and the second one set to "a", `others` is {"A"}, and the header
        // becomes "a2".
        text = free_name(text, others);
        // The cell is rewritten only when the name was changed from the typed text, so the page
        // then shows the name the column actually gets.
        if (text != editor->value_text(row, column)) {
          if (Status set = editor->set_value(row, column, text); !set) return set;
        }
        // The name may come back to the old one. For example, clearing the header of column 2
        // named "Column2" gives "Column2" again: no rename is made, but the cell still shows that
        // name.
        if (text == names[k]) continue;
        // The table's range travels with the rename, so that the formula pass can tell which cells
        // lie inside this table.
        renames.push_back({table, names[k], text, sheet_part, range->first.row, range->first.column,
                           range->second.row, range->second.column});
        names[k] = text;
        set_attribute(column_nodes[k], "name", text);
        renamed = true;
      }
      // The table part is written to `edits` once, and only when at least one of its columns was
      // renamed.
      if (renamed) edits.replaced[stored_name] = serialize_xml_part(*document.value());
    }
  }
  return renames;
}

Status add_deleted_table_columns(const ZipPackage& package, const WorkbookParts& parts, ReferenceMoves& moves,
                                 const PackageEdits* edits) {
  const PackageEdits none;
  // Without `edits`, an empty set is used, so the table parts are read as the package stores them.
  const PackageEdits& no_edits = edits ? *edits : none;
  for (const SheetEntry& entry : parts.sheets) {
    if (entry.kind != SheetPartKind::Worksheet || entry.part.empty()) continue;
    const SheetMoves* own = moves.of(entry.name);
    // Sheets without column moves are skipped, because none of their table columns can be deleted.
    if (own == nullptr || !own->columns.moves()) continue;
    std::vector<std::pair<std::string, std::string>> deleted;
    // A worksheet without relationships has no tables.
    for (const RelatedPart& related : related_parts(package, entry.part, {"table"})) {
      std::string stored_name;
      const std::string whose = "a table of " + of_sheet(entry.name);
      auto document = read_edited_xml(package, no_edits, related.part, stored_name, whose);
      if (!document) {
        return Status::failure(unreadable_part_text(stored_name, whose, document.message()));
      }
      const pugi::xml_node root = document.value()->document_element();
      const auto range = parse_cell_range(root.attribute("ref").value());
      if (!range) continue;
      const std::string table =
          root.attribute("displayName") ? root.attribute("displayName").value() : root.attribute("name").value();
      std::uint32_t column = range->first.column;
      for (const pugi::xml_node item : child_named(root, "tableColumns").children()) {
        if (item.type() != pugi::node_element || local_name(item) != "tableColumn") continue;
        // The k-th tableColumn sits at the range's first column plus k. When `position` gives
        // nothing for that column, the move deletes it.
        if (!own->columns.position(column)) deleted.emplace_back(table, item.attribute("name").value());
        ++column;
      }
    }
    // The deleted columns reach `moves` only after every table of the sheet was read, so a failed
    // read returns before this sheet changes `moves`.
    for (auto& [table, column] : deleted) moves.add_deleted_table_column(std::move(table), std::move(column));
  }
  return Status::ok();
}

Status rename_table_column_formulas(const ZipPackage& package, const WorkbookParts& parts,
                                    const std::vector<TableColumnRename>& renames, PackageEdits& edits) {
  // With no renames, no part is read or edited.
  if (renames.empty()) return Status::ok();
  for (const SheetEntry& entry : parts.sheets) {
    if (entry.kind != SheetPartKind::Worksheet || entry.part.empty()) continue;
    Status status = edit_part_text(package, entry.part, edits, [&](const std::string& text) {
      return rename_in_part(text, "f", renames, [&](const TableColumnRename& rename, std::optional<CellAddress> cell) {
        // A cell formula counts as inside a table only on the table's own worksheet and within its
        // range, header and totals rows included. For a table over A1:C10, "[@Qty]" in B5 is
        // renamed, while the same formula in E5 is not.
        return rename.sheet_part == entry.part && cell && cell->row >= rename.first_row &&
               cell->row <= rename.last_row && cell->column >= rename.first_column && cell->column <= rename.last_column;
      });
    }, of_sheet(entry.name));
    if (!status) return status;
  }
  // The set holds every table part of each worksheet that holds a renamed table, and each part is
  // edited once even when several renames share a sheet.
  std::set<std::string> tables;
  for (const TableColumnRename& rename : renames) {
    for (const RelatedPart& related : related_parts(package, rename.sheet_part, {"table"})) tables.insert(related.part);
  }
  // References without a table name in table formulas always count as inside the table.
  auto inside = [](const TableColumnRename&, std::optional<CellAddress>) { return true; };
  for (const std::string& table : tables) {
    // Each element name is its own edit pass over the same part, and the second pass sees the
    // first one's result through `edits`.
    for (const std::string_view element : {"calculatedColumnFormula", "totalsRowFormula"}) {
      Status status = edit_part_text(package, table, edits,
                                     [&](const std::string& text) { return rename_in_part(text, element, renames, inside); });
      if (!status) return status;
    }
  }
  // Defined names are never inside a table, so only references that name their table change there.
  return edit_part_text(package, parts.workbook_part, edits, [&](const std::string& text) {
    return rename_in_part(text, "definedName", renames,
                          [](const TableColumnRename&, std::optional<CellAddress>) { return false; });
  });
}

}  // namespace qv::xlsx
