/*
 * Decides whether the link opener may hand an address to the desktop. allows() checks the scheme's
 * characters, lower-cases the scheme and then tries each allow pattern with wildcard_match,
 * accepting at the first pattern that matches the whole address.
 */
#include "shell/url_scope.h"

#include <cctype>

namespace qv {

UrlScope::UrlScope(std::vector<std::string> allow_patterns) : patterns_(std::move(allow_patterns)) {}

bool wildcard_match(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // After a mismatch the last '*' takes one more character and matching restarts just past it;
      // for "a*c" on "abbc", the 'c' is tried at text positions 1, 2 and 3 before it matches.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool UrlScope::allows(std::string_view url) const {
  // Lower-case the scheme (the letters before the first ':').
  std::string normal(url);
  const size_t colon = normal.find(':');
  // A text without ':' has no scheme and is refused, as is one whose scheme holds anything but
  // letters, digits, '+', '-' or '.'.
  if (colon == std::string::npos) return false;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(normal[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    normal[i] = static_cast<char>(std::tolower(c));
  }
  for (const std::string& pattern : patterns_) {
    if (wildcard_match(pattern, normal)) return true;
  }
  return false;
}

}  // namespace qv
