// The content part (content.xml) of an OpenDocument spreadsheet: tables of
// rows of number, boolean and text cells, without styles. Rows are added one
// at a time, so a writer never holds its rows twice.
//
//   OdsContentBuilder content;
//   content.begin_table("Sheet 1");
//   content.begin_row(); content.add_text_cell("a"); content.add_number_cell(2.5); content.end_row();
//   content.end_table();
//   std::string xml = content.finish();
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// The OpenDocument version the documents declare.
inline constexpr std::string_view kOdsVersion = "1.3";

class OdsContentBuilder {
 public:
  OdsContentBuilder();

  // A table named `name` exactly (characters XML does not allow left out).
  void begin_table(std::string_view name);
  // A table without rows still gets one empty row and one column, which the
  // format requires of every table.
  void end_table();

  void begin_row();
  void end_row();

  // A finite number (a "float" cell shown in its shortest form).
  void add_number_cell(double value);
  void add_boolean_cell(bool value);
  // A "string" cell; each line of the text (split at LF) becomes one
  // paragraph, and runs of spaces and TABs are kept as they are.
  void add_text_cell(std::string_view text);

  // The whole content part; the builder is spent afterwards.
  std::string finish();

 private:
  std::string document_;
  std::string table_rows_;  // rows of the open table, placed after its column element
  std::size_t row_cells_ = 0;
  std::size_t table_columns_ = 0;
  std::size_t table_row_count_ = 0;
};

}  // namespace qv
