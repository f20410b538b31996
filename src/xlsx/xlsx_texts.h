// Failure texts of the XLSX writers that are not limit refusals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::xlsx {

// A new workbook's worksheet rows, kept in a temporary file until the
// worksheet is complete, could not be read back in full.
inline constexpr std::string_view kTemporaryRowsShortText =
    "Failed to read back the temporary rows of the xlsx file in full";

// The rewrite of a source workbook could not be saved at `destination`.
inline std::string modified_workbook_save_error_to_text(std::string_view destination, std::string_view reason) {
  return "Failed to save modified Excel to " + std::string(destination) + ": " + std::string(reason);
}

// A part of the source workbook that the rewrite must read could not be read
// (damaged, cut short, not readable XML). `whose` tells what the part serves:
// `the sheet "Data"`, `the tables of the sheet "Data"`.
inline std::string unreadable_part_text(std::string_view part, std::string_view whose, std::string_view reason) {
  return "The workbook cannot be rewritten: its part " + std::string(part) + " (" + std::string(whose) +
         ") cannot be read: " + std::string(reason);
}

// A part that the reader of another part could not read, and went on
// without, where its reader did not name it.
inline std::string unreadable_related_part_text(std::string_view reason) {
  return "The workbook cannot be rewritten: one of its parts cannot be read: " + std::string(reason);
}

// A part the rewrite would copy as stored is damaged in the source file.
inline std::string damaged_part_text(std::string_view part, std::string_view reason) {
  return "The workbook cannot be rewritten: its part " + std::string(part) + " is damaged in the file: " +
         std::string(reason);
}

// An entry of the source package whose name leads outside the folder the
// package is unpacked into.
inline std::string outside_entry_name_text(std::string_view name) {
  return "The workbook cannot be rewritten: its part " + std::string(name) +
         " has a name that leads outside the package";
}

// Two entries of the source package that one part name finds.
inline std::string stored_twice_text(std::string_view first, std::string_view second) {
  std::string text = "The workbook cannot be rewritten: its part " + std::string(first) + " is stored twice in the file";
  if (first != second) text += " (also as " + std::string(second) + ")";
  return text;
}

// A part of the source package that two users lead to (`the sheet "A"`).
inline std::string shared_part_text(std::string_view part, std::string_view first, std::string_view second) {
  return "The workbook cannot be rewritten: its part " + std::string(part) + " belongs to both " +
         std::string(first) + " and " + std::string(second);
}

// A number with a comma between each group of three digits ("1,073,741,824").
inline std::string grouped_digits(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// A size in megabytes (of 1,000,000 bytes) as the refusals give it: whole
// megabytes from 10 on ("95 MB", "1,051 MB"), tenths below ("2.6 MB").
inline std::string megabytes_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMegabyte = 1'000'000;
  const std::uint64_t tenths = (bytes + kMegabyte / 20) / (kMegabyte / 10);
  if (tenths >= 100) return grouped_digits((bytes + kMegabyte / 2) / kMegabyte) + " MB";
  if (tenths == 0 && bytes > 0) return "less than 0.1 MB";
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

// An XML part of `text_bytes` whose tree (about `tree_bytes`) would pass
// what the rewrite may still hold as trees (`left` of `budget`).
inline std::string xml_tree_too_large_text(std::uint64_t text_bytes, std::uint64_t tree_bytes, std::uint64_t left,
                                           std::uint64_t budget) {
  std::string text = "its " + megabytes_text(text_bytes) + " of XML would need about " + megabytes_text(tree_bytes) +
                     " to edit, more than the ";
  if (megabytes_text(left) != megabytes_text(budget)) text += megabytes_text(left) + " left of the ";
  return text + megabytes_text(budget) + " allowed for this workbook";
}

// A part of `bytes` that is larger than the rewrite holds of one part of a
// workbook file of `package_bytes` (`limit`).
inline std::string part_too_large_to_hold_text(std::uint64_t bytes, std::uint64_t limit, std::uint64_t package_bytes) {
  return "its " + megabytes_text(bytes) + " of XML are more than the " + megabytes_text(limit) +
         " the rewrite holds of one part of a workbook file of " + megabytes_text(package_bytes);
}

// The worksheet part of a changed sheet is larger than the rewrite may hold.
inline std::string worksheet_too_large_text(std::string_view sheet, std::string_view part, std::uint64_t bytes,
                                            std::uint64_t limit) {
  return "The sheet \"" + std::string(sheet) + "\" is too large to rewrite: its part " + std::string(part) +
         " holds " + megabytes_text(bytes) + " of XML, and a changed sheet may hold at most " +
         megabytes_text(limit) + ".";
}

// The same for a worksheet part larger than a changed sheet of a package of
// `package_bytes` may be, much larger than such a package holds.
inline std::string worksheet_too_large_for_package_text(std::string_view sheet, std::string_view part,
                                                        std::uint64_t bytes, std::uint64_t limit,
                                                        std::uint64_t package_bytes) {
  return "The sheet \"" + std::string(sheet) + "\" is too large to rewrite: its part " + std::string(part) +
         " holds " + megabytes_text(bytes) + " of XML, and a changed sheet of a workbook file of " +
         megabytes_text(package_bytes) + " may hold at most " + megabytes_text(limit) + ".";
}

// The page edited some cells of an array formula but not all of them, which
// would leave the array's formula over cells that no longer hold its results.
inline std::string array_edited_in_part_text(std::string_view sheet, std::string_view cell, std::string_view range) {
  return "The cell " + std::string(cell) + " of the sheet \"" + std::string(sheet) +
         "\" cannot be written: it is part of the array formula over " + std::string(range) +
         ", which changes only as a whole. Undo the edit, or change every cell of " + std::string(range) + ".";
}

// An inserted or deleted row or column would cut through a pivot table (or
// take it away), or a sort would move rows through it (`sorted`), while a
// spreadsheet lays a pivot table out only whole.
inline std::string pivot_table_cut_text(std::string_view pivot, std::string_view place, std::string_view sheet,
                                        bool sorted) {
  return "The pivot table \"" + std::string(pivot) + "\" at " + std::string(place) + " of the sheet \"" +
         std::string(sheet) + "\" cannot be written: " +
         (sorted ? "the sort moves rows through it" :
                   "a row or column inserted or deleted inside it would split it") +
         ", and a pivot table moves only as a whole.";
}

// A row (or column) inserted at `position` ("5", "C") would push the cell
// `cell`, which holds something, past the last row (or column) of the sheet.
inline std::string pushed_off_sheet_text(std::string_view sheet, bool row, std::string_view position,
                                         std::string_view cell) {
  const std::string what = row ? "row" : "column";
  return "The sheet \"" + std::string(sheet) + "\" cannot be written: the " + what + " inserted at " + what + " " +
         std::string(position) + " would push the cell " + std::string(cell) +
         " off the end of the sheet (past " + (row ? "row 1,048,576" : "column XFD") +
         "), and nothing may be pushed off a sheet.";
}

// A sort moved apart the rows of merged cells of the sheet `sheet`
// (`ranges`: "A4:A5, B4:C6"), so the written sheet has them unmerged.
inline std::string parted_merges_text(std::string_view sheet, std::string_view ranges) {
  return "Sheet \"" + std::string(sheet) + "\": a sort moved apart the rows of the merged cells " + std::string(ranges) +
         ", so the exported file has them unmerged; their values are all kept.";
}

// Cells of the sheet `sheet` that the export wrote under merged cells, not
// at a merge's first cell (`cells`: each cell and its merge, "A2" and
// "A1:A2", in sheet order). A spreadsheet shows only a merge's first cell.
// The first ten are named, and how many more there are.
inline std::string written_under_merges_text(std::string_view sheet,
                                             const std::vector<std::pair<std::string, std::string>>& cells) {
  constexpr std::size_t kNamed = 10;
  std::string text = "Sheet \"" + std::string(sheet) + "\": ";
  if (cells.size() == 1) {
    return text + "the edited cell " + cells[0].first + " lies inside the merged cells " + cells[0].second +
           ", which show only their first cell; its value is written but stays hidden until they are unmerged.";
  }
  text += "the edited cells ";
  for (std::size_t i = 0; i < cells.size() && i < kNamed; ++i) {
    text += (i ? ", " : "") + cells[i].first + " (in " + cells[i].second + ")";
  }
  if (cells.size() > kNamed) text += " and " + grouped_digits(cells.size() - kNamed) + " more";
  return text + " lie inside merged cells, which show only their first cell; their values are written but stay "
                "hidden until the cells are unmerged.";
}

// The source workbook `source` could not be opened when exporting (`gone`:
// it is no longer there, moved or deleted since loading; else it is no
// workbook), so the file was written as a new workbook from the grid.
inline std::string source_not_rewritten_text(std::string_view source, bool gone) {
  return "The source workbook " + std::string(source) +
         (gone ? " is no longer there" : " could not be opened as a workbook") +
         ", so this file was written as a new workbook from the grid's values and cell styles: it does not keep "
         "the source's merged cells, formulas, charts or the workbook's own styles.";
}

// `whose` for the parts of the sheet `sheet`.
inline std::string of_sheet(std::string_view sheet) { return "the sheet \"" + std::string(sheet) + "\""; }

}  // namespace qv::xlsx
