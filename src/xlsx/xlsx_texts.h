// Failure texts of the XLSX writers that are not limit refusals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// A part the rewrite would copy as stored is damaged in the source file.
inline std::string damaged_part_text(std::string_view part, std::string_view reason) {
  return "The workbook cannot be rewritten: its part " + std::string(part) + " is damaged in the file: " +
         std::string(reason);
}

// A number with a comma between each group of three digits ("1,073,741,824").
inline std::string grouped_digits(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// The worksheet part of a changed sheet is larger than the rewrite may hold.
inline std::string worksheet_too_large_text(std::string_view sheet, std::string_view part, std::uint64_t bytes,
                                            std::uint64_t limit) {
  return "The sheet \"" + std::string(sheet) + "\" is too large to rewrite: its part " + std::string(part) +
         " holds " + grouped_digits(bytes) + " bytes of XML, and a changed sheet may hold at most " +
         grouped_digits(limit) + ".";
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

// `whose` for the parts of the sheet `sheet`.
inline std::string of_sheet(std::string_view sheet) { return "the sheet \"" + std::string(sheet) + "\""; }

}  // namespace qv::xlsx
