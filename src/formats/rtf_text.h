// Pieces of RTF documents: escaped text and table rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Backslash and braces escaped; characters outside ASCII as \uN? (N the
// signed 16-bit UTF-16 unit, two escapes for characters above U+FFFF);
// line breaks (LF, CR LF, CR) as \line so they survive in the reader.
void append_rtf_text(std::string& out, std::string_view text);

// Width of each cell of a row of `cells` cells, in twips: the table spans at
// most 9,000 twips (0 for more than 9,000 cells).
std::uint64_t rtf_cell_width(std::size_t cells);

struct RtfCell {
  std::string_view text;
  bool bold = false;
  bool italic = false;
};

// One table row: "\trowd", the cell borders and right edges, the cells, "\row".
void append_rtf_row(std::string& out, const std::vector<RtfCell>& cells);

}  // namespace qv
