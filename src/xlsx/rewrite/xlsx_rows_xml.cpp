/*
 * Builds a worksheet's row XML as one growing string. begin_row only holds the row's start tag,
 * and begin_cell writes it before the row's first cell, so a row with no cells costs nothing
 * unless it has attributes, in which case end_row writes it self-closed. add_cell writes a typed
 * page value, and add_source_cell keeps a source cell's value elements as they stand, with an
 * optional formula. take moves the whole text out.
 */
#include "xlsx/rewrite/xlsx_rows_xml.h"

#include "xlsx/xlsx_cell_address.h"
#include "xlsx/rewrite/xlsx_xml_text_edit.h"

namespace qv::xlsx {

namespace {

// Values and attribute texts are escaped here; a source cell's value_elements are already XML and
// are appended without this.
void append_escaped(std::string& out, std::string_view text) { out += escape_xml_text(text); }

}  // namespace

RowsXml::RowsXml(const WorksheetEditor& worksheet)
    : row_name_(worksheet.element_name("row")),
      cell_name_(worksheet.element_name("c")),
      value_name_(worksheet.element_name("v")),
      formula_name_(worksheet.element_name("f")),
      inline_name_(worksheet.element_name("is")),
      text_name_(worksheet.element_name("t")) {}

void RowsXml::begin_row(std::uint32_t row, const std::string& attributes) {
  row_ = row;
  row_has_cells_ = false;
  row_has_attributes_ = !attributes.empty();
  // Only kept here, not written: begin_cell or end_row decides whether the row appears at all.
  row_start_ = "<" + row_name_ + " r=\"" + std::to_string(row) + "\"" + attributes + ">";
}

void RowsXml::begin_cell(std::uint32_t column, std::uint32_t format) {
  if (!row_has_cells_) text_ += row_start_;
  row_has_cells_ = true;
  text_ += "<" + cell_name_ + " r=\"" + cell_address_text({row_, column}) + "\"";
  // Format 0 is the default, so it takes no s attribute.
  if (format != 0) text_ += " s=\"" + std::to_string(format) + "\"";
}

void RowsXml::add_source_cell(std::uint32_t column, const SourceCell& source, std::uint32_t format,
                              const std::optional<std::string>& formula,
                              const std::optional<std::string>& array_range) {
  // A source cell with no value, no formula and the default format is dropped entirely.
  if (source.value_elements.empty() && !formula && format == 0) return;
  begin_cell(column, format);
  if (!source.cell_metadata.empty()) {
    text_ += " cm=\"";
    append_escaped(text_, source.cell_metadata);
    text_ += "\"";
  }
  if (!source.type.empty()) {
    text_ += " t=\"";
    append_escaped(text_, source.type);
    text_ += "\"";
  }
  text_ += ">";
  // Given an array range but no formula, this writes no f element at all.
  if (formula && array_range) {
    text_ += "<" + formula_name_ + " t=\"array\" ref=\"";
    append_escaped(text_, *array_range);
    text_ += "\">";
    append_escaped(text_, *formula);
    text_ += "</" + formula_name_ + ">";
  } else if (formula) {
    text_ += "<" + formula_name_ + ">";
    append_escaped(text_, *formula);
    text_ += "</" + formula_name_ + ">";
  }
  // Appended after the formula so that f comes before v inside the cell.
  text_ += source.value_elements;
  text_ += "</" + cell_name_ + ">";
}

void RowsXml::add_cell(std::uint32_t column, const PageValue& value, std::uint32_t format) {
  // An empty value with a non-zero format still writes a self-closed cell, so that the cell keeps
  // its s.
  if (value.kind == PageValue::Kind::Empty && format == 0) return;
  begin_cell(column, format);
  switch (value.kind) {
    case PageValue::Kind::Empty: text_ += "/>"; return;
    case PageValue::Kind::Boolean: text_ += " t=\"b\""; break;
    case PageValue::Kind::Error: text_ += " t=\"e\""; break;
    case PageValue::Kind::Number: break;
    // Text becomes an inline string with xml:space="preserve", so its leading and trailing blanks
    // are kept; it has no v element.
    case PageValue::Kind::Text:
      text_ += " t=\"inlineStr\"><" + inline_name_ + "><" + text_name_ + " xml:space=\"preserve\">";
      append_escaped(text_, value.stored);
      text_ += "</" + text_name_ + "></" + inline_name_ + "></" + cell_name_ + ">";
      return;
  }
  // Boolean, error and number values reach this line and store value.stored in a v element.
  text_ += "><" + value_name_ + ">";
  append_escaped(text_, value.stored);
  text_ += "</" + value_name_ + "></" + cell_name_ + ">";
}

void RowsXml::end_row() {
  if (row_has_cells_) {
    text_ += "</" + row_name_ + ">";
  } else if (row_has_attributes_) {
    text_ += row_start_;
    // Turns the kept start tag into a self-closed one: `<row r="5" ht="20">` becomes `<row r="5"
    // ht="20"/>`.
    text_.insert(text_.size() - 1, "/");
  }
  row_has_cells_ = false;
}

}  // namespace qv::xlsx
