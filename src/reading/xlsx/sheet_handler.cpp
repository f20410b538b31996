/*
 * Turns worksheet elements into typed cells for a sink, as an XmlHandler fed start, end and text
 * callbacks. Nesting flags track whether the parse is inside sheetData, a row, a cell, its <v>,
 * its inline string and that string's <t>. The handler gathers a cell's value and inline text
 * while the cell is open, types them when the cell closes and then passes the cell to the sink.
 * Rows and cells without a reference are numbered on from last_row_ and last_column_. Errors set
 * failure and leave the parse going.
 */
#include "reading/xlsx/sheet_handler.h"

#include <algorithm>

#include "reading/decimal_number.h"
#include "reading/reader_texts.h"

namespace qv {
void SheetHandler::start(std::string_view name, const XmlAttributes& attributes) {
  // Inside a cell only its children matter. rPh phonetic runs nest, so a depth counter keeps their
  // <t> text out of the inline string.
  if (in_cell_) {
    if (name == "v") {
      in_value_ = true;
      has_value_ = true;
    } else if (name == "is") {
      in_inline_ = true;
      has_inline_ = true;
    } else if (name == "rPh") {
      ++phonetic_depth_;
    } else if (name == "t" && in_inline_ && phonetic_depth_ == 0) {
      in_inline_text_ = true;
    }
    return;
  }
  if (name == "c" && in_row_) {
    start_cell(attributes);
  } else if (name == "row" && in_sheet_data_) {
    start_row(attributes);
  } else if (name == "sheetData") {
    in_sheet_data_ = true;
  } else if (name == "col") {
    relied_on_earlier_rows_ = true;  // counted against the sheet's limit
    // A sheet has at most 16,384 columns, so more column formats than that are not read.
    if (column_styles_seen_++ >= kMaxSheetColumns) return;
    auto first = parse_decimal_integer(attributes.get("min").value_or(""));
    auto last = parse_decimal_integer(attributes.get("max").value_or(""));
    auto style = parse_decimal_integer(attributes.get("style").value_or(""));
    // A range past the sheet is clamped: min=3 max=20000 gives column_style(3, 16384, style).
    if (first && last && style && *first >= 1 && *first <= *last && *style >= 0 && *style <= 0xFFFFFFFF) {
      sink_.column_style(static_cast<std::uint32_t>(*first),
                         static_cast<std::uint32_t>(std::min<std::int64_t>(*last, kMaxSheetColumns)),
                         static_cast<std::uint32_t>(*style));
    }
  }
}

void SheetHandler::end(std::string_view name) {
  if (in_cell_) {
    if (name == "v") in_value_ = false;
    else if (name == "t") in_inline_text_ = false;
    else if (name == "rPh") phonetic_depth_ = phonetic_depth_ > 0 ? phonetic_depth_ - 1 : 0;
    else if (name == "is") in_inline_ = false;
    else if (name == "c") finish_cell();
    return;
  }
  if (name == "row") in_row_ = false;
  else if (name == "sheetData") in_sheet_data_ = false;
}

void SheetHandler::text(std::string_view data) {
  // Only text in <v>, or in an inline <t> outside phonetic runs, is kept. Any other text is
  // dropped.
  std::string* target = in_value_ ? &value_text_ : in_inline_text_ ? &inline_text_ : nullptr;
  if (target == nullptr) return;
  // Checked before appending, so a gathered text never passes kMaxCellTextBytes. The overflowing
  // chunk is dropped.
  if (target->size() + data.size() > kMaxCellTextBytes) {
    failure = reader_texts::workbook_invalid("a cell text in " + part_ + " is longer than " +
                                             std::to_string(kMaxCellTextBytes) + " bytes");
    return;
  }
  target->append(data);
}

void SheetHandler::start_row(const XmlAttributes& attributes) {
  in_row_ = true;
  // Without r, a row follows the last one seen. After row 7 it becomes 8, or 10 if a cell C9
  // raised last_row_ to 9.
  std::uint32_t row = last_row_ + 1;
  if (auto r = attributes.get("r")) {
    auto value = parse_decimal_integer(*r);
    if (!value || *value < 1 || *value > kMaxSheetRows) {
      failure = reader_texts::workbook_invalid("row number " + std::string(*r) + " out of range in " + part_);
      return;
    }
    row = static_cast<std::uint32_t>(*value);
  } else if (!row_seen_) {
    relied_on_earlier_rows_ = true;
  }
  row_seen_ = true;
  if (row > kMaxSheetRows) {
    failure = reader_texts::workbook_invalid("more than " + std::to_string(kMaxSheetRows) + " rows in " + part_);
    return;
  }
  current_row_ = last_row_ = row;
  // Cells without r in this row start again at column 1.
  last_column_ = 0;
  // A row format counts only when customFormat is "1" or "true" and s parses.
  if (auto custom = attributes.get("customFormat"); custom && (*custom == "1" || *custom == "true")) {
    if (auto style = parse_style_index(attributes.get("s").value_or(""))) sink_.row_style(row, *style);
  }
}

void SheetHandler::start_cell(const XmlAttributes& attributes) {
  in_cell_ = true;
  has_value_ = has_inline_ = false;
  value_text_.clear();
  inline_text_.clear();
  phonetic_depth_ = 0;
  cell_ = ScannedCell{};
  std::optional<std::string_view> r, s, t;
  attributes.for_each([&](std::string_view name, std::string_view value, bool prefixed) {
    // Only unprefixed r, s and t attributes are read.
    if (prefixed || name.size() != 1) return;
    if (name[0] == 'r') r = value;
    else if (name[0] == 's') s = value;
    else if (name[0] == 't') t = value;
  });
  if (r) {
    auto position = parse_cell_reference(*r);
    if (!position) {
      failure = reader_texts::workbook_invalid("cell reference " + std::string(*r) + " out of range in " + part_);
      return;
    }
    cell_.row = position->first;
    cell_.column = position->second;
    // A referenced cell can move last_row_ ahead, so a later row without r is numbered after it.
    last_row_ = std::max(last_row_, cell_.row);
  } else {
    cell_.row = current_row_;
    // After B5, a cell without r becomes C5.
    cell_.column = last_column_ + 1;
    if (cell_.column > kMaxSheetColumns) {
      failure = reader_texts::workbook_invalid("more than " + std::to_string(kMaxSheetColumns) + " columns in " + part_);
      return;
    }
  }
  last_column_ = cell_.column;
  if (s) cell_.style = parse_style_index(*s);
  type_ = sheet_cell_type(t.value_or(""));
}

void SheetHandler::finish_cell() {
  // Cleared so text after the cell closes is not gathered. unescaped_ is reused as scratch from
  // cell to cell.
  in_cell_ = in_value_ = in_inline_ = in_inline_text_ = false;
  type_sheet_cell(type_, {has_value_, has_inline_, value_text_, inline_text_}, strings_, styles_, cell_, unescaped_);
  sink_.cell(cell_);
}

}  // namespace qv
