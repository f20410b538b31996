/*
 * Builds the pieces of an SQL insert script: table names made from sheet names, and single-quoted
 * text literals made from cells. sql_table_name walks the sheet name as UTF-8 with ICU. It keeps
 * letters, digits and "_", turns anything else into "_", and then double-quotes the result when it
 * starts with a digit or is a reserved word. append_sql_literal does all value escaping, and
 * sql_quote_value, sql_quote_values and append_sql_insert all go through it.
 */
#include "formats/sql_text.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace qv {
namespace {

// Alphabetic code points of any script count, and so do the three Unicode number categories, so
// digits of other scripts are kept in a table name as well as ASCII ones.
bool is_letter_or_digit(UChar32 c) {
  if (u_isUAlphabetic(c)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Keywords reserved in the common SQL dialects, which a bare table name may not be.
constexpr std::array<std::string_view, 74> kReservedWords = {
    "ADD",      "ALL",      "ALTER",   "AND",     "ANY",        "AS",      "ASC",     "BETWEEN", "BY",
    "CASE",     "CAST",     "CHECK",   "COLLATE", "COLUMN",     "CONSTRAINT", "CREATE", "CROSS", "CURRENT",
    "DEFAULT",  "DELETE",   "DESC",    "DISTINCT", "DROP",      "ELSE",    "END",     "ESCAPE",  "EXCEPT",
    "EXISTS",   "FALSE",    "FETCH",   "FOR",     "FOREIGN",    "FROM",    "FULL",    "GRANT",   "GROUP",
    "HAVING",   "IN",       "INDEX",   "INNER",   "INSERT",     "INTERSECT", "INTO",  "IS",      "JOIN",
    "KEY",      "LEFT",     "LIKE",    "LIMIT",   "NATURAL",    "NOT",     "NULL",    "OFFSET",  "ON",
    "OR",       "ORDER",    "OUTER",   "PRIMARY", "REFERENCES", "RIGHT",   "ROW",     "SELECT",  "SET",
    "TABLE",    "THEN",     "TO",      "TRUE",    "UNION",      "UNIQUE",  "UPDATE",  "USING",   "VALUES",
    "WHERE",    "WITH"};

// The longest listed words ("CONSTRAINT", "REFERENCES") have 10 letters, so a longer name returns
// false before it is copied. The comparison is on the upper-cased copy, so "order" and "Order"
// both match "ORDER".
bool is_reserved_word(std::string_view name) {
  if (name.size() > 10) return false;
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::find(kReservedWords.begin(), kReservedWords.end(), upper) != kReservedWords.end();
}

}  // namespace

std::string sql_table_name(std::string_view sheet_name) {
  std::string name;
  name.reserve(sheet_name.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(sheet_name.data());
  const std::int32_t length = static_cast<std::int32_t>(sheet_name.size());
  std::int32_t offset = 0;
  bool first_is_digit = false;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 c;
    // U8_NEXT moves offset past one code point and sets c negative for an ill-formed sequence.
    // Such a sequence is not kept and becomes one "_".
    U8_NEXT(bytes, offset, length, c);
    const bool kept = c == '_' || (c >= 0 && is_letter_or_digit(c));
    // Only the first code point decides the quoting: one that is a digit or number but not
    // alphabetic, e.g. "2024 sales" → 2024_sales → "2024_sales".
    if (start == 0) first_is_digit = c >= 0 && !u_isUAlphabetic(c) && is_letter_or_digit(c);
    if (kept) {
      // A kept code point is copied as its original bytes, so multi-byte letters pass through
      // unchanged.
      name.append(sheet_name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    } else {
      name.push_back('_');
    }
  }
  if (name.empty()) return "_";
  // The reserved check runs on the already replaced name, e.g. "order" → "order" in double quotes.
  // Every character is now a letter, digit or "_", so the quotes need no escaping inside.
  if (first_is_digit || is_reserved_word(name)) return "\"" + name + "\"";
  return name;
}

void append_sql_literal(std::string& out, std::string_view text) {
  out.push_back('\'');
  // The loop works byte by byte. UTF-8 continuation and lead bytes are all 0x80 or above, so they
  // never match NUL or the quote and pass through. For example, O'Brien becomes 'O''Brien'.
  for (char c : text) {
    // No database keeps a NUL in a text literal; sqlite3 stops reading the script there.
    if (c == '\0') continue;
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
}

std::string sql_quote_value(std::string_view text) {
  std::string literal;
  literal.reserve(text.size() + 2);
  append_sql_literal(literal, text);
  return literal;
}

std::vector<std::string> sql_quote_values(const std::vector<std::string>& cells) {
  std::vector<std::string> values;
  values.reserve(cells.size());
  for (const auto& cell : cells) values.push_back(sql_quote_value(cell));
  return values;
}

void append_sql_insert(std::string& out, std::string_view table_name, const std::vector<std::string>& cells) {
  // VALUES () is refused by every database.
  if (cells.empty()) return;
  // table_name is written without escaping, so it must already be a formed identifier such as
  // sql_table_name returns. For example, cells {"a", "it's"} give INSERT INTO t VALUES ('a',
  // 'it''s'); followed by LF.
  out += "INSERT INTO ";
  out += table_name;
  out += " VALUES (";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ", ";
    append_sql_literal(out, cells[i]);
  }
  out += ");\n";
}

}  // namespace qv
