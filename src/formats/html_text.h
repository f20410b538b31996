// Pieces of the exported HTML page: its head, the inline CSS of a cell.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qv {

// The five head lines of an exported page, each ended by LF (323 bytes).
extern const std::string_view kHtmlPageHead;

// The CSS declarations of one CellStyle, in a fixed key order:
// background-color (not "transparent"), color, font-weight, font-style,
// font-size (a number gets "px"), font-family, text-decoration, text-align,
// and "border:1px solid #000;" once for border, borderTop or borderBottom.
// Values are taken as they are; keys with a value of another kind add nothing.
std::string build_cell_css(const nlohmann::json& style);

}  // namespace qv
