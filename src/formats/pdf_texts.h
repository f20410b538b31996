// The texts of the PDF writer that reach the user.
#pragma once

#include <string>
#include <string_view>

namespace qv::pdf_texts {

inline constexpr std::string_view kDocumentTitle = "Exported Data";

inline std::string sheet_heading(std::string_view name) { return "Sheet: " + std::string(name); }

inline std::string font_not_loaded(std::string_view face, std::string_view reason) {
  return "Failed to load font " + std::string(face) + ": " + std::string(reason);
}

// A sheet wider than a PDF table may be.
inline std::string too_many_columns(std::string_view sheet, std::size_t columns, std::size_t most) {
  return "Sheet \"" + std::string(sheet) + "\" has " + std::to_string(columns) +
         " columns, more than the " + std::to_string(most) + " a PDF table can hold";
}

inline std::string save_failed(std::string_view reason) { return "Failed to save PDF: " + std::string(reason); }

}  // namespace qv::pdf_texts
