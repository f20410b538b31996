// Escaping text a run at a time: the bytes that stand for themselves go out
// together, and only the others are looked at one by one.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// The bytes that stand for themselves: every byte but those of `special`
// and, when `from_128_special`, those from 0x80 on.
constexpr std::array<bool, 256> plain_bytes(std::string_view special, bool from_128_special = false) {
  std::array<bool, 256> plain{};
  for (std::size_t b = 0; b < plain.size(); ++b) plain[b] = !(from_128_special && b >= 0x80);
  for (char c : special) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}

// Appends `text` to `out`: runs of plain bytes as they are; at any other
// byte, `escape(out, text, i)` appends what stands for the text from `i` and
// returns where to go on.
template <typename Escape>
void append_in_runs(std::string& out, std::string_view text, const std::array<bool, 256>& plain,
                    const Escape& escape) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    std::size_t end = i;
    while (end < n && plain[static_cast<unsigned char>(text[end])]) ++end;
    out.append(text.data() + i, end - i);
    if (end == n) return;
    i = escape(out, text, end);
  }
}

}  // namespace qv
