/*
 * Splits a formula text into pieces (quoted texts, quoted sheet names, table brackets, single
 * symbols, calls, words, and cell, column or row references), so references can be found without a
 * full formula parser. parse_ref_part decides whether a run of name characters is an A1-style
 * cell, column or row within the sheet limits. formula_pieces uses it and, for a bare column or
 * row, also checks the run across a neighbouring colon. closing_bracket, unescaped_column and
 * table_reference_columns read the column names out of a structured table reference.
 */
#include "xlsx/xlsx_formula_pieces.h"

#include <string>

#include <algorithm>

#include "xlsx/xlsx_limits.h"

namespace qv::xlsx {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes 0x80 and above count as name characters, so a UTF-8 name stays one run.
bool is_name_char(char c) {
  return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '$' || c == '\\' ||
         static_cast<unsigned char>(c) >= 0x80;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<RefPart> parse_ref_part(std::string_view text) {
  RefPart part;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '$') part.column_absolute = true, ++i;
  std::size_t letters = 0;
  std::uint64_t column = 0;
  // Letters are read up to four, so an over-long word stops early and is then rejected. For
  // example, "AB" gives 1*26+2 = 28.
  while (i < text.size() && is_letter(text[i]) && letters < 4) {
    column = column * 26 + static_cast<std::uint64_t>(upper(text[i]) - 'A' + 1);
    ++i, ++letters;
  }
  // Four letters is never a column, so the run is no reference.
  if (letters > 3) return std::nullopt;
  if (letters > 0) part.column = column;
  // A leading "$" followed directly by digits marks an absolute row, as in "$5".
  if (letters == 0 && part.column_absolute) {
    // "$5": the dollar belongs to the row.
    part.column_absolute = false;
    part.row_absolute = true;
  }
  if (i < text.size() && text[i] == '$') {
    // A second "$" with no letters before it, as in "$$5", is rejected.
    if (letters == 0) return std::nullopt;
    part.row_absolute = true;
    ++i;
  }
  std::size_t digits = 0;
  std::uint64_t row = 0;
  while (i < text.size() && is_digit(text[i]) && digits < 8) row = row * 10 + static_cast<std::uint64_t>(text[i] - '0'), ++i, ++digits;
  // Anything left after the letters and digits, as in "A1B" or "1A", means the run is no
  // reference.
  if (i != text.size()) return std::nullopt;
  if (digits > 0) part.row = row;
  // At least a column or a row is needed, so "$" alone or an empty text gives none.
  if (!part.column && !part.row) return std::nullopt;
  // Out-of-range values, such as row 0 in "A0", give no reference.
  if (part.column && (*part.column < 1 || *part.column > kMaxColumns)) return std::nullopt;
  if (part.row && (*part.row < 1 || *part.row > kMaxRows)) return std::nullopt;
  // A row "$" without row digits, as in "A$", is rejected.
  if (part.row_absolute && !part.row) return std::nullopt;
  return part;
}


namespace {

bool is_column_only(const std::optional<RefPart>& part) { return part && part->column && !part->row; }
bool is_row_only(const std::optional<RefPart>& part) { return part && part->row && !part->column; }

}  // namespace

std::vector<FormulaPiece> formula_pieces(std::string_view formula) {
  using Kind = FormulaPiece::Kind;
  std::vector<FormulaPiece> pieces;
  auto visit = [&](FormulaPiece piece) { pieces.push_back(piece); };
  std::size_t i = 0;
  while (i < formula.size()) {
    const char c = formula[i];
    // Quoted runs are taken whole, so text inside "..." or a sheet name like 'A1' is never read as
    // a reference.
    if (c == '"' || c == '\'') {
      // A text or a quoted sheet name, doubled quotes inside.
      std::size_t end = i + 1;
      while (end < formula.size()) {
        if (formula[end] == c) {
          if (end + 1 < formula.size() && formula[end + 1] == c) {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      // An unclosed quote runs to the end of the formula; std::min keeps end within the text.
      end = std::min(end + 1, formula.size());
      visit(FormulaPiece{c == '"' ? Kind::Verbatim : Kind::SheetName, formula.substr(i, end - i), {}});
      i = end;
      continue;
    }
    if (c == '[') {
      // A table reference: its column names are not cell references.
      std::size_t depth = 0;
      std::size_t end = i;
      for (; end < formula.size(); ++end) {
        if (formula[end] == '[') ++depth;
        if (formula[end] == ']' && --depth == 0) break;
      }
      end = std::min(end + 1, formula.size());
      visit(FormulaPiece{Kind::Table, formula.substr(i, end - i), {}});
      i = end;
      continue;
    }
    if (!is_name_char(c)) {
      // Each character outside name runs, such as an operator, a comma, a parenthesis, a colon or
      // a space, becomes a one-character Verbatim piece.
      visit(FormulaPiece{Kind::Verbatim, formula.substr(i, 1), {}});
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < formula.size() && is_name_char(formula[end])) ++end;
    const std::string_view run = formula.substr(i, end - i);
    // A run followed by "(" is a call even when its text would parse as a cell.
    const bool before_call = end < formula.size() && formula[end] == '(';
    // A name before "[" is a table's ("T1[Sales]"), never a cell.
    const bool before_table = end < formula.size() && formula[end] == '[';
    const bool after_sheet_or_start = i == 0 || !is_name_char(formula[i - 1]);
    std::optional<RefPart> part;
    if (!before_call && !before_table && after_sheet_or_start) part = parse_ref_part(run);
    // Only a run with both a column and a row is a reference on its own, as in "B7". A bare "B" or
    // "7" needs the range test below.
    bool is_reference = part && part->column && part->row;
    if (part && !is_reference) {
      // Whole columns (A:C) and whole rows (2:5) are references only in a range.
      auto neighbour = [&](bool forward) -> std::optional<RefPart> {
        if (forward) {
          if (end >= formula.size() || formula[end] != ':') return std::nullopt;
          std::size_t next_end = end + 1;
          while (next_end < formula.size() && is_name_char(formula[next_end])) ++next_end;
          return parse_ref_part(formula.substr(end + 1, next_end - end - 1));
        }
        // Looking backwards, the run before the colon is scanned back to its start.
        if (i == 0 || formula[i - 1] != ':') return std::nullopt;
        std::size_t start = i - 1;
        while (start > 0 && is_name_char(formula[start - 1])) --start;
        return parse_ref_part(formula.substr(start, i - 1 - start));
      };
      const auto next = neighbour(true);
      const auto previous = neighbour(false);
      // A column pairs only with a column and a row only with a row. "A:C" and "2:5" are
      // references, but in "A:5" or "A1:C" the bare part stays a Word.
      is_reference = (is_column_only(part) && (is_column_only(next) || is_column_only(previous))) ||
                     (is_row_only(part) && (is_row_only(next) || is_row_only(previous)));
    }
    if (is_reference) {
      visit(FormulaPiece{Kind::Reference, run, *part});
    } else {
      // Other runs, such as names or numbers like "1.5" (whose "." leaves text after the digits),
      // become Word pieces.
      visit(FormulaPiece{before_call ? Kind::Call : Kind::Word, run, {}});
    }
    i = end;
  }
  return pieces;
}

// Returns the index of the "]" that closes the "[" at `open`, or npos. A "'" escapes the next
// character, so an escaped bracket does not change the depth.
std::size_t closing_bracket(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '\'') {
      ++i;
    } else if (text[i] == '[') {
      ++depth;
    } else if (text[i] == ']' && --depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Drops each "'" escape and keeps the character after it, so "a'[b" gives "a[b". A lone "'" at the
// end is kept.
std::string unescaped_column(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

std::vector<std::string> table_reference_columns(std::string_view brackets) {
  std::vector<std::string> columns;
  // Text that is not wholly enclosed in brackets gives no columns.
  if (brackets.size() < 2 || brackets.front() != '[' || brackets.back() != ']') return columns;
  auto item = [&](std::string_view inner) {
    // A leading "@" is dropped. Items starting with "#", such as "#Headers", and items holding
    // further brackets give no column.
    if (inner.starts_with('@')) inner.remove_prefix(1);
    if (inner.empty() || inner.front() == '#' || inner.find('[') != std::string_view::npos) return;
    columns.push_back(unescaped_column(inner));
  };
  const std::string_view inner = brackets.substr(1, brackets.size() - 2);
  // Without nested brackets the whole inside is one column, so "[Sales]" gives "Sales".
  if (inner.find('[') == std::string_view::npos) {
    item(inner);
    return columns;
  }
  // With nested brackets, each top-level "[...]" is one item. For example, "[[#This Row],[Sales]]"
  // gives only "Sales", and "[[Jan]:[Mar]]" gives "Jan" and "Mar".
  for (std::size_t i = 0; i < inner.size();) {
    if (inner[i] == '\'') {
      // An escape and the character after it are stepped over, so an escaped "[" does not open an
      // item.
      i += 2;
      continue;
    }
    if (inner[i] != '[') {
      ++i;
      continue;
    }
    const std::size_t close = closing_bracket(inner, i);
    // An unclosed item ends the scan, keeping the columns already found.
    if (close == std::string_view::npos) break;
    item(inner.substr(i + 1, close - i - 1));
    i = close + 1;
  }
  return columns;
}

}  // namespace qv::xlsx
