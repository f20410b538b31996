#include "xlsx/xlsx_cell_address.h"

#include <algorithm>

#include "xlsx/xlsx_limits.h"

namespace qv::xlsx {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) {
  return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '$' || c == '\\' ||
         static_cast<unsigned char>(c) >= 0x80;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// One reference part: an optional "$", then letters (a column) and/or digits (a row).
struct RefPart {
  bool column_absolute = false;
  std::optional<std::uint64_t> column;
  bool row_absolute = false;
  std::optional<std::uint64_t> row;
};

std::optional<RefPart> parse_ref_part(std::string_view text) {
  RefPart part;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '$') part.column_absolute = true, ++i;
  std::size_t letters = 0;
  std::uint64_t column = 0;
  while (i < text.size() && is_letter(text[i]) && letters < 4) {
    column = column * 26 + static_cast<std::uint64_t>(upper(text[i]) - 'A' + 1);
    ++i, ++letters;
  }
  if (letters > 3) return std::nullopt;
  if (letters > 0) part.column = column;
  if (i < text.size() && text[i] == '$') {
    if (letters == 0) {
      // "$5": the dollar belongs to the row.
      part.column_absolute = false;
      part.row_absolute = true;
    } else {
      part.row_absolute = true;
    }
    ++i;
  }
  std::size_t digits = 0;
  std::uint64_t row = 0;
  while (i < text.size() && is_digit(text[i]) && digits < 8) row = row * 10 + static_cast<std::uint64_t>(text[i] - '0'), ++i, ++digits;
  if (i != text.size()) return std::nullopt;
  if (digits > 0) part.row = row;
  if (!part.column && !part.row) return std::nullopt;
  if (part.column && (*part.column < 1 || *part.column > kMaxColumns)) return std::nullopt;
  if (part.row && (*part.row < 1 || *part.row > kMaxRows)) return std::nullopt;
  if (part.row_absolute && !part.row) return std::nullopt;
  return part;
}

// Moves `part` and writes it, or gives nothing when it leaves the worksheet.
std::optional<std::string> shifted_part(const RefPart& part, std::int64_t row_offset, std::int64_t column_offset) {
  std::string out;
  if (part.column) {
    std::int64_t column = static_cast<std::int64_t>(*part.column) + (part.column_absolute ? 0 : column_offset);
    if (column < 1 || column > static_cast<std::int64_t>(kMaxColumns)) return std::nullopt;
    if (part.column_absolute) out += '$';
    out += column_name(static_cast<std::uint32_t>(column));
  }
  if (part.row) {
    std::int64_t row = static_cast<std::int64_t>(*part.row) + (part.row_absolute ? 0 : row_offset);
    if (row < 1 || row > static_cast<std::int64_t>(kMaxRows)) return std::nullopt;
    if (part.row_absolute) out += '$';
    out += std::to_string(row);
  }
  return out;
}

bool is_column_only(const std::optional<RefPart>& part) { return part && part->column && !part->row; }
bool is_row_only(const std::optional<RefPart>& part) { return part && part->row && !part->column; }

}  // namespace

std::optional<CellAddress> parse_cell_address(std::string_view text) {
  const auto part = parse_ref_part(text);
  if (!part || !part->column || !part->row) return std::nullopt;
  return CellAddress{static_cast<std::uint32_t>(*part->row), static_cast<std::uint32_t>(*part->column)};
}

std::optional<std::pair<CellAddress, CellAddress>> parse_cell_range(std::string_view text) {
  const auto colon = text.find(':');
  const auto first = parse_cell_address(text.substr(0, colon));
  const auto last = colon == std::string_view::npos ? first : parse_cell_address(text.substr(colon + 1));
  if (!first || !last) return std::nullopt;
  return std::make_pair(*first, *last);
}

std::string column_name(std::uint32_t column) {
  std::string name;
  while (column > 0) {
    const std::uint32_t digit = (column - 1) % 26;
    name.insert(name.begin(), static_cast<char>('A' + digit));
    column = (column - 1) / 26;
  }
  return name;
}

std::string cell_address_text(CellAddress address) { return column_name(address.column) + std::to_string(address.row); }

namespace {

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

// Feeds the pieces of `formula` to `visit`, left to right; together they are the whole text.
template <typename Visit>
void for_each_formula_piece(std::string_view formula, Visit&& visit) {
  using Kind = FormulaPiece::Kind;
  std::size_t i = 0;
  while (i < formula.size()) {
    const char c = formula[i];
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
      visit(FormulaPiece{Kind::Verbatim, formula.substr(i, 1), {}});
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < formula.size() && is_name_char(formula[end])) ++end;
    const std::string_view run = formula.substr(i, end - i);
    const bool before_call = end < formula.size() && formula[end] == '(';
    const bool after_sheet_or_start = i == 0 || !is_name_char(formula[i - 1]);
    std::optional<RefPart> part;
    if (!before_call && after_sheet_or_start) part = parse_ref_part(run);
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
        if (i == 0 || formula[i - 1] != ':') return std::nullopt;
        std::size_t start = i - 1;
        while (start > 0 && is_name_char(formula[start - 1])) --start;
        return parse_ref_part(formula.substr(start, i - 1 - start));
      };
      const auto next = neighbour(true);
      const auto previous = neighbour(false);
      is_reference = (is_column_only(part) && (is_column_only(next) || is_column_only(previous))) ||
                     (is_row_only(part) && (is_row_only(next) || is_row_only(previous)));
    }
    if (is_reference) {
      visit(FormulaPiece{Kind::Reference, run, *part});
    } else {
      visit(FormulaPiece{before_call ? Kind::Call : Kind::Word, run, {}});
    }
    i = end;
  }
}

bool is_number_or_boolean(std::string_view word) {
  if (!word.empty() && is_digit(word.front())) return true;
  std::string upper_word;
  for (const char c : word) upper_word += upper(c);
  return upper_word == "TRUE" || upper_word == "FALSE";
}

}  // namespace

std::string shift_formula_references(std::string_view formula, std::int64_t row_offset, std::int64_t column_offset) {
  std::string out;
  out.reserve(formula.size() + 8);
  for_each_formula_piece(formula, [&](const FormulaPiece& piece) {
    if (piece.kind != FormulaPiece::Kind::Reference) {
      out.append(piece.text);
      return;
    }
    const auto moved = shifted_part(piece.part, row_offset, column_offset);
    out += moved ? *moved : std::string("#REF!");
  });
  return out;
}

std::optional<std::string> formula_for_moved_row(std::string_view formula, std::uint32_t from_row, std::uint32_t to_row,
                                                 const std::function<std::optional<std::uint32_t>(std::uint32_t)>& column_to) {
  std::string out;
  out.reserve(formula.size() + 8);
  bool sound = true;
  for_each_formula_piece(formula, [&](const FormulaPiece& piece) {
    if (!sound) return;
    switch (piece.kind) {
      case FormulaPiece::Kind::Verbatim:
        // "!" qualifies a reference with a sheet (or ends an error code).
        if (piece.text == "!") sound = false;
        break;
      case FormulaPiece::Kind::Call: break;
      case FormulaPiece::Kind::Word:
        if (!is_number_or_boolean(piece.text)) sound = false;
        break;
      case FormulaPiece::Kind::Reference: {
        const RefPart& part = piece.part;
        if (!part.column || !part.row || part.row_absolute || *part.row != from_row) {
          sound = false;
          return;
        }
        const auto column = column_to(static_cast<std::uint32_t>(*part.column));
        if (!column) {
          sound = false;
          return;
        }
        if (part.column_absolute) out += '$';
        out += column_name(*column);
        out += std::to_string(to_row);
        return;
      }
      case FormulaPiece::Kind::SheetName:
      case FormulaPiece::Kind::Table: sound = false; break;
    }
    out.append(piece.text);
  });
  if (!sound) return std::nullopt;
  return out;
}

}  // namespace qv::xlsx
