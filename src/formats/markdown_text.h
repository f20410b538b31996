// Rows of Markdown tables. Inside a cell a "|" is written "\|" and a line
// break (LF, CR LF or CR) "<br>", so no cell text can add a column or end
// its table row. A "\" is doubled, so that it stays a backslash and cannot
// take the "|" after it out of the escape; "*", "_", "`", "[" and "]" get a
// "\" before them, so no text becomes emphasis, code or a link; "<" and "&"
// are written as the entities "&lt;" and "&amp;", so no text becomes HTML or
// an entity. Everything else is written as it is.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qv {

// "| a | b |" and LF.
void append_markdown_row(std::string& out, const std::vector<std::string>& cells);

// "| --- | --- |" and LF, one "---" per column.
void append_markdown_separator(std::string& out, std::size_t columns);

}  // namespace qv
