// The pieces of a formula's text as its references are told apart: texts in
// quotes, quoted sheet names, bracketed table references, cell references and
// whole columns or rows in a range, function names and other words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::xlsx {

// One reference part: an optional "$", then letters (a column) and/or digits (a row).
struct RefPart {
  bool column_absolute = false;
  std::optional<std::uint64_t> column;
  bool row_absolute = false;
  std::optional<std::uint64_t> row;
};

// "B$7", "$C", "12" (letters and digits alone, with optional "$"); nothing
// for anything else or for a position outside a worksheet.
std::optional<RefPart> parse_ref_part(std::string_view text);

// One piece of a formula's text, as its references are told apart.
struct FormulaPiece {
  enum class Kind {
    Verbatim,   // a single character, or a text in double quotes
    SheetName,  // a sheet name in single quotes
    Table,      // a bracketed table reference
    Reference,  // a cell, or a whole column or row in a range
    Call,       // a function name before its "("
    Word,       // any other run of name characters: a number, TRUE/FALSE, a defined name
  };
  Kind kind = Kind::Verbatim;
  std::string_view text;
  RefPart part;  // for a Reference
};

// The pieces of `formula`, left to right; together they are the whole text.
std::vector<FormulaPiece> formula_pieces(std::string_view formula);

// Inside a table reference's brackets: the index of the "]" that closes the
// "[" at `open` ("'" escapes the next character), or npos.
std::size_t closing_bracket(std::string_view text, std::size_t open);
// A column name as a table reference writes it, its "'" escapes removed.
std::string unescaped_column(std::string_view text);
// The columns that a table reference's brackets name ("[qty]",
// "[[#This Row],[qty]]", "[[qty]:[price]]", "[@qty]"), without the special
// items (#All, #Data, #Headers, #Totals, #This Row).
std::vector<std::string> table_reference_columns(std::string_view brackets);

}  // namespace qv::xlsx
