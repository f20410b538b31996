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

// A sort moved apart the rows of merged cells of the sheet `sheet`
// (`ranges`: "A4:A5, B4:C6"), so the written sheet has them unmerged.
inline std::string parted_merges_text(std::string_view sheet, std::string_view ranges) {
  return "Sheet \"" + std::string(sheet) + "\": a sort moved apart the rows of the merged cells " + std::string(ranges) +
         ", so the exported file has them unmerged; their values are all kept.";
}

// `whose` for the parts of the sheet `sheet`.
inline std::string of_sheet(std::string_view sheet) { return "the sheet \"" + std::string(sheet) + "\""; }

}  // namespace qv::xlsx
