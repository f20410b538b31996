/*
 * Decides which names a new worksheet may take, and picks a fallback when the requested name
 * fails. is_usable_worksheet_name applies the format rules and a case-insensitive clash test.
 * worksheet_name_for tries the request, then Sheet<position>, then numbered copies of that name.
 */
#include "xlsx/xlsx_sheet_name.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "xlsx/xlsx_limits.h"

namespace qv::xlsx {

namespace {

constexpr std::size_t kMaxNameUnits = 31;

bool same_name(std::string_view a, std::string_view b) {
  const icu::UnicodeString left = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
  const icu::UnicodeString right = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
  // Compared with ICU default case folding, so "sheet2" clashes with "SHEET2".
  return left.caseCompare(right, U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace

bool is_usable_worksheet_name(std::string_view name, const std::vector<std::string>& taken) {
  if (name.empty() || utf16_length(name) > kMaxNameUnits) return false;
  if (name.find_first_of("[]:*?/\\") != std::string_view::npos) return false;
  if (name.front() == '\'' || name.back() == '\'') return false;
  // Control characters could not be kept in the workbook part's attribute.
  for (const char c : name) {
    // Every byte of a multi-byte UTF-8 character is 0x80 or more, so only ASCII control characters
    // are caught here.
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  if (same_name(name, "History")) return false;
  for (const std::string& other : taken) {
    if (same_name(name, other)) return false;
  }
  return true;
}

std::string worksheet_name_for(const std::vector<std::string>& taken, const std::string& requested,
                               std::size_t position) {
  if (is_usable_worksheet_name(requested, taken)) return requested;
  const std::string fallback = "Sheet" + std::to_string(position);
  if (is_usable_worksheet_name(fallback, taken)) return fallback;
  for (std::size_t copy = 2;; ++copy) {
    // Example: requested "a/b" at position 2 beside a taken "Sheet2" fails on "/", then "Sheet2"
    // fails on the clash, and "Sheet2 (2)" is returned.
    std::string candidate = fallback + " (" + std::to_string(copy) + ")";
    if (is_usable_worksheet_name(candidate, taken)) return candidate;
  }
}

}  // namespace qv::xlsx
