/*
 * Turns UTF-8 text into code points and finds where each user-perceived character begins among
 * them. decode_utf8 checks every sequence itself. grapheme_starts hands the code points to ICU's
 * root-locale character break iterator and maps its UTF-16 break offsets back to code-point
 * positions.
 */
#include "formats/pdf_code_points.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace qv {

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length: 110xxxxx two, 1110xxxx three, 11110xxx four; a
    // continuation byte or 0xF8 and above gives 0, which is invalid.
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t code_point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    if (valid) {
      // Rejects overlong forms: C0 80 decodes to 0, below the two-byte least 0x80, so it yields
      // U+FFFD, as do surrogates and values past U+10FFFF.
      static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
      valid = code_point >= kSmallest[length] && code_point <= 0x10FFFF &&
              !(code_point >= 0xD800 && code_point <= 0xDFFF);
    }
    if (!valid) {
      out.push_back(0xFFFD);
      // Moving on one byte, not the whole sequence, lets a valid sequence that begins inside a
      // broken one still decode.
      ++i;
    } else {
      out.push_back(code_point);
      i += length;
    }
  }
  return out;
}

std::vector<std::size_t> grapheme_starts(const std::vector<char32_t>& code_points) {
  std::vector<std::size_t> starts;
  if (code_points.empty()) return starts;
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(code_points.data()),
                                    static_cast<int32_t>(code_points.size()));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without a break iterator, every code point counts as a character of its own.
  if (U_FAILURE(status) || !breaks) {
    for (std::size_t i = 0; i < code_points.size(); ++i) starts.push_back(i);
    return starts;
  }
  breaks->setText(text);
  // Break positions are in UTF-16 units; count code points along them.
  std::size_t code_point = 0;
  int32_t unit = 0;
  for (int32_t at = breaks->first(); at != icu::BreakIterator::DONE && at < text.length(); at = breaks->next()) {
    while (unit < at) {
      // A surrogate pair is two UTF-16 units but one code point: for U+1F600 then 'a', the break
      // at unit 2 maps to code point 1.
      unit += U16_IS_LEAD(text.charAt(unit)) && unit + 1 < text.length() ? 2 : 1;
      ++code_point;
    }
    starts.push_back(code_point);
  }
  return starts;
}

}  // namespace qv
