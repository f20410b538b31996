// The sizes a worksheet may hold and the texts that refuse a cell beyond them.
// Both writers check a cell against these before anything is written for it.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::xlsx {

inline constexpr std::uint64_t kMaxRows = 1048576;     // rows 0 .. 1,048,575
inline constexpr std::uint64_t kMaxColumns = 16384;    // columns 0 .. 16,383
inline constexpr std::size_t kMaxStringUnits = 32767;  // UTF-16 code units, as spreadsheet programs count them

inline constexpr std::string_view kCellOutsideLimitsText =
    "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).";
inline constexpr std::string_view kStringTooLongText = "String exceeds Excel's limit of 32,767 characters.";

// The number of UTF-16 code units `utf8` takes: one per character, two for
// characters beyond the Basic Multilingual Plane.
std::size_t utf16_length(std::string_view utf8);

inline bool cell_within_limits(std::uint64_t row, std::uint64_t column) {
  return row < kMaxRows && column < kMaxColumns;
}

inline bool string_within_limit(std::string_view utf8) {
  // Cheap test first: a text of at most 32,767 bytes can never be longer.
  return utf8.size() <= kMaxStringUnits || utf16_length(utf8) <= kMaxStringUnits;
}

}  // namespace qv::xlsx
