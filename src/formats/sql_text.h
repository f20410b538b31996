// Pieces of SQL insert scripts. Every value is a standard SQL text literal
// and every table name a plain identifier, so no cell or sheet text can
// change what a statement does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The sheet name with every character that is not a letter or digit (of any
// script) or "_" replaced by "_". When that is not a plain identifier (empty,
// beginning with a digit, or an SQL keyword such as ORDER) it is written as a
// quoted identifier ("2024_sales"); it never holds a double quote.
std::string sql_table_name(std::string_view sheet_name);

// 'text' with every single quote doubled and NUL characters left out.
void append_sql_literal(std::string& out, std::string_view text);
std::string sql_quote_value(std::string_view text);
std::vector<std::string> sql_quote_values(const std::vector<std::string>& cells);

// INSERT INTO table VALUES ('a', 'b'); and LF; nothing for a row without cells.
void append_sql_insert(std::string& out, std::string_view table_name, const std::vector<std::string>& cells);

}  // namespace qv
