/*
 * Turns a cell's t attribute and its raw texts (the v value and inline text) into a typed
 * WorkbookCell. sheet_cell_type picks the kind, type_sheet_cell fills the value, and
 * sheet_cell_has_value tells whether type_sheet_cell would set one without building it, so the two
 * must agree case by case. Text in the result is a view into the shared string table, the caller's
 * scratch string or the input texts, so it lives only as long as they do.
 */
#include "reading/xlsx/sheet_cell_values.h"

#include "reading/decimal_number.h"
#include "reading/xlsx/ooxml_text.h"

namespace qv {
namespace {

std::string_view error_code_text(std::string_view code) {
  // Every error code other than this one is kept as written.
  if (code == "#GETTING_DATA") return "#DATA!";
  return code;
}

// The shared string a cell's value refers to, when there is one with a text.
std::optional<std::pair<std::uint32_t, std::string_view>> shared_text(std::string_view value,
                                                                      const SharedStrings& strings) {
  // A non-integer or negative index, an index past the table or an empty shared string all give no
  // value, so such a cell stays as it was.
  auto index = parse_decimal_integer(value);
  if (!index || *index < 0) return std::nullopt;
  auto text = strings.at(static_cast<std::size_t>(*index));
  if (!text || text->empty()) return std::nullopt;
  return std::make_pair(static_cast<std::uint32_t>(*index), *text);
}

}  // namespace

// Any type text not listed here, the empty one included, reads as a number.
SheetCellType sheet_cell_type(std::string_view t) {
  if (t == "s") return SheetCellType::SharedString;
  if (t == "str") return SheetCellType::FormulaString;
  if (t == "inlineStr") return SheetCellType::InlineString;
  if (t == "b") return SheetCellType::Boolean;
  if (t == "e") return SheetCellType::Error;
  if (t == "d") return SheetCellType::IsoDate;
  return SheetCellType::Number;
}

std::optional<std::uint32_t> parse_style_index(std::string_view text) {
  auto style = parse_decimal_integer(text);
  // The bounds keep the cast to 32 bits from wrapping.
  if (style && *style >= 0 && *style <= 0xFFFFFFFF) return static_cast<std::uint32_t>(*style);
  return std::nullopt;
}

void type_sheet_cell(SheetCellType type, const SheetCellTexts& texts, const SharedStrings& strings,
                     const StylesTable& styles, ScannedCell& cell, std::string& scratch) {
  WorkbookCell& value = cell.value;
  // A case that breaks early leaves the cell's value as it came in.
  const std::string_view v = texts.value;
  switch (type) {
    case SheetCellType::SharedString: {
      if (!texts.has_value) break;
      auto shared = shared_text(v, strings);
      if (!shared) break;
      value.kind = WorkbookCellKind::Text;
      value.text = shared->second;
      cell.shared_index = shared->first;
      break;
    }
    case SheetCellType::InlineString:
    case SheetCellType::FormulaString: {
      // Inline text wins over v when both are present.
      if (!texts.has_inline && !texts.has_value) break;
      scratch.clear();
      append_unescaped_ooxml_text(scratch, texts.has_inline ? texts.inline_text : v);
      if (scratch.empty()) break;
      value.kind = WorkbookCellKind::Text;
      // The view points into `scratch`, so it holds only until the next call reuses that string.
      value.text = scratch;
      break;
    }
    case SheetCellType::Boolean:
      if (!texts.has_value) break;
      // "1" or "true" is true, "0" or "false" false, and any other non-empty value is kept as
      // text.
      if (v == "1" || v == "true") value.kind = WorkbookCellKind::Boolean, value.boolean = true;
      else if (v == "0" || v == "false") value.kind = WorkbookCellKind::Boolean;
      else if (!v.empty()) value.kind = WorkbookCellKind::Text, value.text = v;
      break;
    case SheetCellType::Error:
      if (!texts.has_value || v.empty()) break;
      value.kind = WorkbookCellKind::Error;
      value.text = error_code_text(v);
      break;
    case SheetCellType::IsoDate:
      if (!texts.has_value || v.empty()) break;
      value.kind = WorkbookCellKind::DateTimeIso;
      value.text = v;
      break;
    case SheetCellType::Number: {
      if (!texts.has_value || v.empty()) break;
      // The cell's style decides date-ness: "45000" in a date style becomes DateTime 45000.0,
      // without one Integer 45000.
      const bool date = cell.style && styles.is_date(*cell.style);
      // Integers are tried first, so "3" stays Integer and only "3.5" falls through to Float.
      if (auto integer = parse_decimal_integer(v)) {
        if (date) value.kind = WorkbookCellKind::DateTime, value.number = static_cast<double>(*integer);
        else value.kind = WorkbookCellKind::Integer, value.integer = *integer;
      } else if (auto number = parse_decimal_float(v)) {
        value.kind = date ? WorkbookCellKind::DateTime : WorkbookCellKind::Float;
        value.number = *number;
      } else {
        value.kind = WorkbookCellKind::Text;  // not a number after all: keep what is written
        value.text = v;
      }
      break;
    }
  }
}

bool sheet_cell_has_value(SheetCellType type, const SheetCellTexts& texts, const SharedStrings& strings) {
  switch (type) {
    case SheetCellType::SharedString:
      // The same tests shared_text makes in type_sheet_cell, so an empty shared string reports no
      // value here too.
      return texts.has_value && shared_text(texts.value, strings).has_value();
    case SheetCellType::InlineString:
    case SheetCellType::FormulaString: {
      // Decoding "_xHHHH_" escapes never empties a text.
      if (texts.has_inline) return !texts.inline_text.empty();
      return texts.has_value && !texts.value.empty();
    }
    case SheetCellType::Boolean:
    case SheetCellType::Error:
    case SheetCellType::IsoDate:
    case SheetCellType::Number:
      // A number that does not read as one is kept as its text.
      return texts.has_value && !texts.value.empty();
  }
  // Reached only for a value outside the enum's listed kinds.
  return false;
}

}  // namespace qv
