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

// A part that the reader of another part could not read, and went on without.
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

// An XML part of `text_bytes` whose tree (about `tree_bytes`) would pass
// what the rewrite may hold as trees (`budget`).
inline std::string xml_tree_too_large_text(std::uint64_t text_bytes, std::uint64_t tree_bytes, std::uint64_t budget) {
  return "its " + grouped_digits(text_bytes) + " bytes of XML would take about " + grouped_digits(tree_bytes) +
         " bytes of memory to edit, and the rewrite of this workbook may take at most " + grouped_digits(budget);
}

// A part of `bytes` that is larger than the rewrite holds of one part of a
// workbook file of `package_bytes` (`limit`).
inline std::string part_too_large_to_hold_text(std::uint64_t bytes, std::uint64_t limit, std::uint64_t package_bytes) {
  return "it holds " + grouped_digits(bytes) + " bytes of XML, and the rewrite holds at most " + grouped_digits(limit) +
         " bytes of one part of a workbook file of " + grouped_digits(package_bytes) + " bytes";
}

// The worksheet part of a changed sheet is larger than the rewrite may hold.
inline std::string worksheet_too_large_text(std::string_view sheet, std::string_view part, std::uint64_t bytes,
                                            std::uint64_t limit) {
  return "The sheet \"" + std::string(sheet) + "\" is too large to rewrite: its part " + std::string(part) +
         " holds " + grouped_digits(bytes) + " bytes of XML, and a changed sheet may hold at most " +
         grouped_digits(limit) + ".";
}

// The same for a worksheet part larger than a changed sheet of a package of
// `package_bytes` may be, much larger than such a package holds.
inline std::string worksheet_too_large_for_package_text(std::string_view sheet, std::string_view part,
                                                        std::uint64_t bytes, std::uint64_t limit,
                                                        std::uint64_t package_bytes) {
  return "The sheet \"" + std::string(sheet) + "\" is too large to rewrite: its part " + std::string(part) +
         " holds " + grouped_digits(bytes) + " bytes of XML, and a changed sheet of a workbook file of " +
         grouped_digits(package_bytes) + " bytes may hold at most " + grouped_digits(limit) + ".";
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
