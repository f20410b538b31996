// The content part (content.xml) of an OpenDocument spreadsheet: tables of
// rows of number, boolean and text cells, without styles.
//
// OdsContentWriter streams the part into a text the caller drains as it goes
// (each table's column count is given up front); OdsContentBuilder holds the
// whole part, in pieces of about a mebibyte, and counts each table's columns
// itself.
//
//   OdsContentBuilder content;
//   content.begin_table("Sheet 1");
//   content.begin_row(); content.add_text_cell("a"); content.add_number_cell(2.5); content.end_row();
//   content.end_table();
//   Status written = content.finish([&](std::string_view xml) { return package.write_content(xml); });
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace qv {

// The OpenDocument version the documents declare.
inline constexpr std::string_view kOdsVersion = "1.3";

// The rows of a table and their cells, appended to a text; shared by the
// writer and the builder below.
class OdsRowWriter {
 public:
  void begin_row();
  void end_row();

  // A finite number (a "float" cell shown in its shortest form).
  void add_number_cell(double value);
  void add_boolean_cell(bool value);
  // A "string" cell; each line of the text (split at LF, CR LF or CR) becomes one
  // paragraph, and runs of spaces and TABs are kept as they are.
  void add_text_cell(std::string_view text);
  // `count` cells holding the empty text, as one element that repeats.
  void add_empty_text_cells(std::size_t count);

 protected:
  explicit OdsRowWriter(std::string& rows) : rows_(rows) {}
  void start_table() { table_rows_ = 0, widest_row_ = 0; }

  std::string& rows_;
  std::size_t row_cells_ = 0;
  std::size_t table_rows_ = 0;  // rows of the open table
  std::size_t widest_row_ = 0;  // cells of its widest row
};

// Rows of a table appended to a text of their own, for a writer that makes
// a table's rows apart from its content writer (on other threads) and hands
// them to the part in order; OdsContentWriter::add_rows_written counts them.
class OdsRowText : public OdsRowWriter {
 public:
  explicit OdsRowText(std::string& rows) : OdsRowWriter(rows) {}
};

class OdsContentWriter : public OdsRowWriter {
 public:
  // Appends to `out` (the document's start at once); the caller may take
  // bytes out of it between calls.
  explicit OdsContentWriter(std::string& out);

  // A table named `name` exactly, declaring `columns` columns (at least 1).
  // Rows may hold more cells; readers take them all.
  void begin_table(std::string_view name, std::size_t columns);
  // A table without rows gets one empty row, which the format requires.
  void end_table();
  // Rows that OdsRowText wrote into the open table's place in the part.
  void add_rows_written(std::size_t rows) { table_rows_ += rows; }

  // The document's end.
  void finish();
};

class OdsContentBuilder : public OdsRowWriter {
 public:
  OdsContentBuilder();

  // A table named `name` exactly (characters XML does not allow left out).
  void begin_table(std::string_view name);
  // Ends the row, and sets the open table's rows aside once they fill a piece.
  void end_row();
  // A table without rows still gets one empty row and one column, which the
  // format requires of every table.
  void end_table();

  // Hands the whole content part to `write`, piece by piece in order, and
  // stops at its first failure; the builder is spent afterwards.
  Status finish(const std::function<Status(std::string_view xml)>& write);

 private:
  std::vector<std::string> pieces_;      // the finished part of the document, in order
  std::string head_;                     // the text after them: the document's or the open table's start
  std::vector<std::string> row_pieces_;  // full pieces of the open table's rows
  std::string table_rows_text_;          // its latest rows; all placed after its column element
};

}  // namespace qv
