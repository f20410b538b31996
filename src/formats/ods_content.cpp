#include "formats/ods_content.h"

#include <array>
#include <charconv>

#include "formats/markup_text.h"

namespace qv {
namespace {

constexpr std::string_view kDocumentStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content"
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " office:version=\"";
constexpr std::string_view kDocumentBodyStart = "\"><office:body><office:spreadsheet>";
constexpr std::string_view kDocumentEnd = "</office:spreadsheet></office:body></office:document-content>\n";

// Shortest text that reads back as the same double ("12", "-0.001", "1e+21").
std::string number_text(double value) {
  std::array<char, 32> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return std::string(digits.data(), end);
}

// <text:s/> stands for `count` spaces that the reader must not collapse.
void append_spaces_element(std::string& out, std::size_t count) {
  out += "<text:s";
  if (count > 1) out += " text:c=\"" + std::to_string(count) + "\"";
  out += "/>";
}

// One paragraph's text. ODF readers collapse runs of white space in element
// content, so a leading space and every space after the first of a run go
// into <text:s/>, and each TAB into <text:tab/>.
void append_paragraph_text(std::string& out, std::string_view line) {
  std::size_t plain_start = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c != ' ' && c != '\t') {
      ++i;
      continue;
    }
    append_xml_text(out, line.substr(plain_start, i - plain_start));
    if (c == '\t') {
      out += "<text:tab/>";
      ++i;
    } else {
      std::size_t run_end = i;
      while (run_end < line.size() && line[run_end] == ' ') ++run_end;
      std::size_t run = run_end - i;
      if (i != 0) {
        out += ' ';
        --run;
      }
      if (run > 0) append_spaces_element(out, run);
      i = run_end;
    }
    plain_start = i;
  }
  append_xml_text(out, line.substr(plain_start));
}

void append_paragraphs(std::string& out, std::string_view text) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.empty()) {
      out += "<text:p/>";
    } else {
      out += "<text:p>";
      append_paragraph_text(out, line);
      out += "</text:p>";
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

}  // namespace

OdsContentBuilder::OdsContentBuilder() {
  document_ += kDocumentStart;
  document_ += kOdsVersion;
  document_ += kDocumentBodyStart;
}

void OdsContentBuilder::begin_table(std::string_view name) {
  document_ += "<table:table table:name=\"";
  append_xml_attribute(document_, name);
  document_ += "\">";
  table_rows_.clear();
  table_columns_ = 0;
  table_row_count_ = 0;
}

void OdsContentBuilder::end_table() {
  document_ += "<table:table-column";
  if (table_columns_ > 1) document_ += " table:number-columns-repeated=\"" + std::to_string(table_columns_) + "\"";
  document_ += "/>";
  if (table_row_count_ == 0) {
    document_ += "<table:table-row><table:table-cell/></table:table-row>";
  } else {
    document_ += table_rows_;
  }
  document_ += "</table:table>";
  table_rows_.clear();
  table_rows_.shrink_to_fit();
}

void OdsContentBuilder::begin_row() {
  table_rows_ += "<table:table-row>";
  row_cells_ = 0;
}

void OdsContentBuilder::end_row() {
  // A row needs at least one cell element.
  if (row_cells_ == 0) table_rows_ += "<table:table-cell/>";
  table_rows_ += "</table:table-row>";
  ++table_row_count_;
  if (row_cells_ > table_columns_) table_columns_ = row_cells_;
}

void OdsContentBuilder::add_number_cell(double value) {
  const std::string text = number_text(value);
  table_rows_ += "<table:table-cell office:value-type=\"float\" office:value=\"";
  table_rows_ += text;
  table_rows_ += "\"><text:p>";
  table_rows_ += text;
  table_rows_ += "</text:p></table:table-cell>";
  ++row_cells_;
}

void OdsContentBuilder::add_boolean_cell(bool value) {
  table_rows_ += "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"";
  table_rows_ += value ? "true\"><text:p>TRUE" : "false\"><text:p>FALSE";
  table_rows_ += "</text:p></table:table-cell>";
  ++row_cells_;
}

void OdsContentBuilder::add_text_cell(std::string_view text) {
  table_rows_ += "<table:table-cell office:value-type=\"string\">";
  append_paragraphs(table_rows_, text);
  table_rows_ += "</table:table-cell>";
  ++row_cells_;
}

std::string OdsContentBuilder::finish() {
  document_ += kDocumentEnd;
  return std::move(document_);
}

}  // namespace qv
