// How a worksheet cell's value is typed from what its elements held: the
// cell's type attribute, the text of its <v> and of its inline string, its
// format (dates are numbers in a date format). Shared by every way of
// parsing a worksheet, so that they type alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reading/xlsx/sheet_scanner.h"

namespace qv {

// A cell's text longer than this makes the sheet unreadable.
inline constexpr std::size_t kMaxCellTextBytes = 32u << 20;

enum class SheetCellType { Number, SharedString, FormulaString, InlineString, Boolean, Error, IsoDate };

// The type named by a cell's t attribute (none, empty or unknown is a number).
SheetCellType sheet_cell_type(std::string_view t);

// A format index attribute (s="3"); nullopt when it is not one.
std::optional<std::uint32_t> parse_style_index(std::string_view text);

// What a cell's elements held, their references decoded.
struct SheetCellTexts {
  bool has_value = false, has_inline = false;
  std::string_view value, inline_text;
};

// Sets cell.value (and cell.shared_index) from what the cell held; cell.style
// must be set. Texts point into `texts`, the table or `scratch`.
void type_sheet_cell(SheetCellType type, const SheetCellTexts& texts, const SharedStrings& strings,
                     const StylesTable& styles, ScannedCell& cell, std::string& scratch);

// Whether type_sheet_cell gives the cell a value, told without typing it.
bool sheet_cell_has_value(SheetCellType type, const SheetCellTexts& texts, const SharedStrings& strings);

}  // namespace qv
