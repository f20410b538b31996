/*
 * Writes a new workbook's worksheet part as XML text in three pieces, joined in order:
 * worksheet_head_xml up to the <sheetData> start tag, then append_rows_xml's <row> elements, then
 * worksheet_tail_xml. append_rows_xml can also measure each column's widest value into `widest`.
 * WorksheetHead::widths takes fitted widths in characters and CellsSpan gives the dimension, so a
 * head that uses them is built once the rows they describe are known. All calls share one
 * column-letter table, built on first use.
 */
#include "xlsx/new_workbook/xlsx_worksheet_xml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "xlsx/xlsx_cell_text.h"
#include "xlsx/new_workbook/xlsx_column_widths.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_number_text.h"

namespace qv::xlsx {

namespace {

constexpr std::string_view kWorksheetStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
constexpr std::string_view kWorksheetEnd =
    "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
    "</worksheet>\n";

// The letters of every column, made once: "A" .. "XFD".
struct ColumnLetters {
  // The longest name, "XFD", has three letters, so four bytes always leave room for padding.
  std::array<std::array<char, 4>, kMaxColumns> letters{};  // NUL-padded
  std::array<std::uint8_t, kMaxColumns> lengths{};

  ColumnLetters() {
    for (std::uint32_t column = 0; column < kMaxColumns; ++column) {
      char reversed[4];
      std::uint8_t length = 0;
      // Bijective base 26 with no zero digit, written from the last letter. Index 26 gives n = 27,
      // so the last letter is 'A'; then n = 1 gives 'A' again, making "AA". Index 25 gives only
      // 'Z'.
      for (std::uint32_t n = column + 1; n > 0; n = (n - 1) / 26) reversed[length++] = static_cast<char>('A' + (n - 1) % 26);
      for (std::uint8_t k = 0; k < length; ++k) letters[column][k] = reversed[length - 1 - k];
      lengths[column] = length;
    }
  }
};

const ColumnLetters& column_letters() {
  // A function-local static, so it is built once, on first use, even when several threads reach it
  // at the same time.
  static const ColumnLetters table;
  return table;
}

// 24 bytes hold the 20 digits of the largest 64-bit value, so to_chars cannot run out of room.
void append_uint(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// `column` must be below kMaxColumns. The table is indexed without a check.
void append_column(std::string& out, std::uint16_t column) {
  const ColumnLetters& table = column_letters();
  out.append(table.letters[column].data(), table.lengths[column]);
}

bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// How wide a cell shows, in characters of its own font.
double shown_characters(const WorksheetRows& rows, const CellRecord& cell) {
  switch (cell.kind) {
    case CellKind::Number: return static_cast<double>(number_shown_length(cell.number));
    // Lengths of the words TRUE and FALSE, which is how a boolean shows.
    case CellKind::Boolean: return cell.number != 0 ? 4 : 5;  // TRUE, FALSE
    case CellKind::Text:
      return text_display_width(std::string_view(rows.texts.data() + cell.text.at, cell.text.size));
    case CellKind::Blank: return 0;
  }
  return 0;
}

}  // namespace

void CellsSpan::include(std::uint32_t row, std::uint16_t column) {
  if (!has_cells) {
    has_cells = true;
    first_row = last_row = row;
    first_column = last_column = column;
    return;
  }
  // Rows come in ascending order, so each new cell's row is the last one and first_row never
  // changes.
  last_row = row;
  first_column = std::min(first_column, column);
  last_column = std::max(last_column, column);
}

// Taking in the later stretch's first cell updates has_cells and the columns. The later stretch's
// last row and rightmost column then complete the span.
void CellsSpan::include(const CellsSpan& later) {
  if (!later.has_cells) return;
  include(later.first_row, later.first_column);
  last_row = later.last_row;
  last_column = std::max(last_column, later.last_column);
}

void append_rows_xml(const WorksheetRows& rows, std::string& xml, std::vector<double>* widest) {
  char row_digits[16];
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    const std::size_t first = rows.rows[r].first_cell;
    // A row's cells run up to the next row's first cell, or to the end of `cells` for the last
    // row.
    const std::size_t end = r + 1 < rows.rows.size() ? rows.rows[r + 1].first_cell : rows.cells.size();
    if (first == end) continue;  // a row without cells is left out
    // The row number from 1 is formatted once and reused in the reference of each cell in the row.
    // 16 bytes fit any 32-bit value.
    const auto row_end = std::to_chars(row_digits, row_digits + sizeof row_digits, rows.rows[r].row + 1).ptr;
    const std::string_view row_number(row_digits, static_cast<std::size_t>(row_end - row_digits));
    xml += "<row r=\"";
    xml += row_number;
    xml += "\">";
    for (std::size_t i = first; i < end; ++i) {
      const CellRecord& cell = rows.cells[i];
      // Where a finite number's text is in `xml` (no length: no such text).
      std::size_t number_at = 0, number_length = 0;
      xml += "<c r=\"";
      append_column(xml, cell.column);
      xml += row_number;
      xml += '"';
      // Format 0 is the default and is left out.
      if (cell.style != 0) {
        xml += " s=\"";
        append_uint(xml, cell.style);
        xml += '"';
      }
      switch (cell.kind) {
        case CellKind::Number:
          // A number that is not finite cannot be stored as a value, so it is written as an error:
          // NaN as #NUM! and an infinity as #DIV/0!.
          if (std::isfinite(cell.number)) {
            xml += "><v>";
            number_at = xml.size();
            append_number_xml_text(xml, cell.number);
            number_length = xml.size() - number_at;
            xml += "</v></c>";
          } else {
            xml += std::isnan(cell.number) ? " t=\"e\"><v>#NUM!</v></c>" : " t=\"e\"><v>#DIV/0!</v></c>";
          }
          break;
        case CellKind::Boolean: xml += cell.number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>"; break;
        case CellKind::Blank: xml += "/>"; break;
        case CellKind::Text: {
          const std::string_view text(rows.texts.data() + cell.text.at, cell.text.size);
          // Readers drop white space at either end unless told to keep it.
          const bool keep_blanks = !text.empty() && (is_blank_byte(text.front()) || is_blank_byte(text.back()));
          xml += keep_blanks ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
          append_ooxml_cell_text_xml(xml, text);
          xml += "</t></is></c>";
          break;
        }
      }
      // A width_scale of 0 means this cell does not take part in fitting widths.
      if (widest != nullptr && cell.width_scale > 0) {
        // A number is measured by the text just written for it.
        const double shown = number_length != 0 ? static_cast<double>(number_shown_length(
                                                      cell.number, std::string_view(xml).substr(number_at, number_length)))
                                                : shown_characters(rows, cell);
        // For example, 10 shown characters in a font scaled 1.2 give a width of 12 default
        // characters.
        const double width = shown * cell.width_scale;
        if (width > 0) {
          // New columns start at 0, so the first width measured always replaces the start value.
          if (cell.column >= widest->size()) widest->resize(cell.column + 1, 0);
          (*widest)[cell.column] = std::max((*widest)[cell.column], width);
        }
      }
    }
    xml += "</row>";
  }
}

double stored_column_width(double characters) {
  constexpr double kDigitPixels = 7;
  constexpr double kPaddingPixels = 5;
  // For 10 characters: floor(70.5) + 5 gives 75 pixels. Then 75 / 7 * 256 is about 2742.86, which
  // floors to 2742, and 2742 / 256 gives a stored width of 10.7109375.
  const double pixels = std::floor(characters * kDigitPixels + 0.5) + kPaddingPixels;
  return std::floor(pixels / kDigitPixels * 256.0) / 256.0;
}

std::string worksheet_head_xml(const WorksheetHead& head) {
  std::string xml(kWorksheetStart);
  xml += "<dimension ref=\"";
  // A single cell is written alone ("A1"). A span over rows 0–4 and columns 0–2 is written as
  // "A1:C5".
  if (head.cells.has_cells) {
    append_column(xml, head.cells.first_column);
    append_uint(xml, std::uint64_t{head.cells.first_row} + 1);
    // The range form is written only when the first and last cell differ.
    if (head.cells.first_row != head.cells.last_row || head.cells.first_column != head.cells.last_column) {
      xml += ':';
      append_column(xml, head.cells.last_column);
      append_uint(xml, std::uint64_t{head.cells.last_row} + 1);
    }
  } else {
    xml += "A1";
  }
  xml += "\"/><sheetViews><sheetView";
  if (head.selected) xml += " tabSelected=\"1\"";
  xml += " workbookViewId=\"0\"";
  // Freezes row 1: the lower pane starts at A2 and gets the selection.
  if (head.freeze_first_row) {
    xml += "><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
           "<selection pane=\"bottomLeft\"/></sheetView>";
  } else {
    xml += "/>";
  }
  xml += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
  // <cols> is opened only once a column with a positive width appears, so no empty <cols> element
  // is written.
  bool cols_open = false;
  if (head.widths != nullptr) {
    for (std::size_t column = 0; column < head.widths->size(); ++column) {
      const double characters = (*head.widths)[column];
      if (characters <= 0) continue;
      if (!cols_open) xml += "<cols>";
      cols_open = true;
      xml += "<col min=\"";
      append_uint(xml, column + 1);
      xml += "\" max=\"";
      append_uint(xml, column + 1);
      xml += "\" width=\"";
      // Each width is rounded to 256ths of a character by stored_column_width before it is
      // written.
      append_number_xml_text(xml, stored_column_width(characters));
      xml += "\" customWidth=\"1\"/>";
    }
  }
  if (cols_open) xml += "</cols>";
  xml += "<sheetData>";
  return xml;
}

std::string_view worksheet_tail_xml() { return kWorksheetEnd; }

}  // namespace qv::xlsx
