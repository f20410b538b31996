// The addresses that the link opener may hand to the desktop: patterns such as
// "https://*" where "*" stands for any remainder. The scheme of an address is
// compared without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

class UrlScope {
 public:
  UrlScope() = default;
  explicit UrlScope(std::vector<std::string> allow_patterns);
  bool allows(std::string_view url) const;

 private:
  std::vector<std::string> patterns_;
};

// Full match of `text` against `pattern`, "*" matching any run of characters.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace qv
