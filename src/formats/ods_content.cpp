#include "formats/ods_content.h"

#include <algorithm>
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

// Bytes that a text holding only them needs nothing of the above for: no
// line break, no space or TAB, nothing escaped or checked as UTF-8.
constexpr std::array<bool, 256> paragraph_plain_bytes() {
  std::array<bool, 256> plain{};
  for (std::size_t b = 0x21; b < 0x7F; ++b) plain[b] = b != '&' && b != '<' && b != '>';
  return plain;
}
constexpr std::array<bool, 256> kParagraphPlainBytes = paragraph_plain_bytes();

bool is_plain_paragraph(std::string_view text) {
  for (const char c : text) {
    if (!kParagraphPlainBytes[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

// One paragraph per line; lines end at LF, CR LF or CR.
void append_paragraphs(std::string& out, std::string_view text) {
  // Most cells are one word: one paragraph of the text as it is.
  if (!text.empty() && is_plain_paragraph(text)) {
    out += "<text:p>";
    out += text;
    out += "</text:p>";
    return;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find_first_of("\r\n", start);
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
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

void append_table_start(std::string& out, std::string_view name) {
  out += "<table:table table:name=\"";
  append_xml_attribute(out, name);
  out += "\">";
}

void append_columns(std::string& out, std::size_t columns) {
  out += "<table:table-column";
  if (columns > 1) out += " table:number-columns-repeated=\"" + std::to_string(columns) + "\"";
  out += "/>";
}

// The size of the pieces in which OdsContentBuilder holds a table's rows.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

constexpr std::string_view kEmptyRow = "<table:table-row><table:table-cell/></table:table-row>";
constexpr std::string_view kTableEnd = "</table:table>";
constexpr std::string_view kRowStart = "<table:table-row>";
constexpr std::string_view kRowEnd = "</table:table-row>";
// A row needs at least one cell element.
constexpr std::string_view kEmptyCell = "<table:table-cell/>";

// The number's shortest text that reads back as the same double ("12",
// "-0.001", "1e+21") twice, as its value and its paragraph, written in place
// at the end of `out`: this is the cell most rows are made of.
void append_number_cell(std::string& out, double value) {
  static constexpr std::string_view kStart = "<table:table-cell office:value-type=\"float\" office:value=\"";
  static constexpr std::string_view kMiddle = "\"><text:p>";
  static constexpr std::string_view kEnd = "</text:p></table:table-cell>";
  std::array<char, 32> digits{};
  const std::size_t length =
      static_cast<std::size_t>(std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr - digits.data());
  const std::size_t at = out.size();
  out.resize(at + kStart.size() + kMiddle.size() + kEnd.size() + 2 * length);
  char* p = out.data() + at;
  p = std::copy(kStart.begin(), kStart.end(), p);
  p = std::copy(digits.data(), digits.data() + length, p);
  p = std::copy(kMiddle.begin(), kMiddle.end(), p);
  p = std::copy(digits.data(), digits.data() + length, p);
  std::copy(kEnd.begin(), kEnd.end(), p);
}

void append_boolean_cell(std::string& out, bool value) {
  out += "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"";
  out += value ? "true\"><text:p>TRUE" : "false\"><text:p>FALSE";
  out += "</text:p></table:table-cell>";
}

void append_text_cell(std::string& out, std::string_view text) {
  out += "<table:table-cell office:value-type=\"string\">";
  append_paragraphs(out, text);
  out += "</table:table-cell>";
}

void append_document_start(std::string& out) {
  out += kDocumentStart;
  out += kOdsVersion;
  out += kDocumentBodyStart;
}

}  // namespace

void OdsRowWriter::begin_row() {
  rows_ += kRowStart;
  row_cells_ = 0;
}

void OdsRowWriter::end_row() {
  if (row_cells_ == 0) rows_ += kEmptyCell;
  rows_ += kRowEnd;
  ++table_rows_;
  widest_row_ = std::max(widest_row_, row_cells_);
}

void OdsRowWriter::add_number_cell(double value) {
  append_number_cell(rows_, value);
  ++row_cells_;
}

void OdsRowWriter::add_boolean_cell(bool value) {
  append_boolean_cell(rows_, value);
  ++row_cells_;
}

void OdsRowWriter::add_text_cell(std::string_view text) {
  append_text_cell(rows_, text);
  ++row_cells_;
}

void OdsRowWriter::add_empty_text_cells(std::size_t count) {
  if (count == 0) return;
  if (count == 1) {
    add_text_cell("");
    return;
  }
  rows_ += "<table:table-cell office:value-type=\"string\" table:number-columns-repeated=\"";
  rows_ += std::to_string(count);
  rows_ += "\"><text:p/></table:table-cell>";
  row_cells_ += count;
}

OdsContentWriter::OdsContentWriter(std::string& out) : OdsRowWriter(out) { append_document_start(rows_); }

void OdsContentWriter::begin_table(std::string_view name, std::size_t columns) {
  append_table_start(rows_, name);
  append_columns(rows_, std::max<std::size_t>(columns, 1));
  start_table();
}

void OdsContentWriter::end_table() {
  if (table_rows_ == 0) rows_ += kEmptyRow;
  rows_ += kTableEnd;
}

void OdsContentWriter::finish() { rows_ += kDocumentEnd; }

// The rows go to table_rows_text_, and from there in pieces to row_pieces_,
// until the table ends, when its widest row gives the column element that
// must precede them. Pieces are moved, never joined, so the part is held
// once however large it grows.
OdsContentBuilder::OdsContentBuilder() : OdsRowWriter(table_rows_text_) { append_document_start(head_); }

void OdsContentBuilder::begin_table(std::string_view name) {
  append_table_start(head_, name);
  table_rows_text_.clear();
  start_table();
}

void OdsContentBuilder::end_row() {
  OdsRowWriter::end_row();
  if (table_rows_text_.size() < kPieceBytes) return;
  row_pieces_.push_back(std::move(table_rows_text_));
  table_rows_text_ = std::string();
  table_rows_text_.reserve(kPieceBytes + kPieceBytes / 4);
}

void OdsContentBuilder::end_table() {
  append_columns(head_, widest_row_);
  pieces_.push_back(std::move(head_));
  if (table_rows_ == 0) {
    pieces_.emplace_back(kEmptyRow);
  } else {
    for (std::string& piece : row_pieces_) pieces_.push_back(std::move(piece));
    pieces_.push_back(std::move(table_rows_text_));
  }
  row_pieces_.clear();
  table_rows_text_ = std::string();
  head_ = std::string(kTableEnd);
}

Status OdsContentBuilder::finish(const std::function<Status(std::string_view xml)>& write) {
  head_ += kDocumentEnd;
  pieces_.push_back(std::move(head_));
  for (std::string& piece : pieces_) {
    if (Status written = write(piece); !written) return written;
    std::string().swap(piece);  // each piece is let go once it is written
  }
  return Status::ok();
}

}  // namespace qv
