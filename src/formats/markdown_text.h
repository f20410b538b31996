// Rows of Markdown tables. Cell texts are written as they are.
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
