// The grid's sort rule, for rows the back end puts in the grid's order: a
// cell's key is its text lower-cased with the full Unicode mapping; keys
// compare by UTF-16 code units (so "10" sorts before "9"), and rows of equal
// keys keep their order in either direction (descending is not the reverse
// of ascending).
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The lower-cased UTF-16 form of `text` (UTF-8).
std::u16string grid_sort_key(std::string_view text);

// A sheet sorted several times (each sort stable) is ordered by the latest
// sort's key, then the one before, and so on. append_sort_component appends
// one such key, in its direction, to a row's combined key, so that combined
// keys compare as plain UTF-16 strings (ascending) exactly as their
// components do one after another. A combined key that stops early sorts
// before every longer one that it begins.
void append_sort_component(std::u16string& combined, std::u16string_view key, bool descending);

// True when a row of key `a` goes strictly before one of key `b`.
inline bool sorts_before(const std::u16string& a, const std::u16string& b, bool descending) {
  return descending ? b < a : a < b;
}

}  // namespace qv
