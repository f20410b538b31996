// The code points of the PDF writer's texts, and where a line may break
// inside a word.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace qv {

// Decodes the code points of `text`; a malformed sequence gives U+FFFD and
// resumes at the next byte.
std::vector<char32_t> decode_utf8(std::string_view text);

// The positions in `code_points` where a user-perceived character starts
// (extended grapheme clusters: a base with its marks, an emoji sequence),
// the first position included, the end not.
std::vector<std::size_t> grapheme_starts(const std::vector<char32_t>& code_points);

}  // namespace qv
