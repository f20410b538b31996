// Text inside XML and HTML documents: entity escapes, and the characters XML
// does not allow (controls other than TAB, LF and CR, U+FFFE, U+FFFF) left
// out so the document stays well-formed. Bytes that are no valid UTF-8 become
// U+FFFD. A carriage return is written as the reference &#13;, so a parser
// gives it back rather than folding it into a line feed.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Which characters are replaced by their entities.
struct MarkupEscapes {
  bool ampersand = true;  // &amp;
  bool angles = true;     // &lt; &gt;
  bool quote = false;     // &quot;
};

void append_markup_text(std::string& out, std::string_view text, MarkupEscapes escapes);

// Element content: & < > escaped.
inline void append_xml_text(std::string& out, std::string_view text) { append_markup_text(out, text, {}); }
// Attribute value in double quotes: & < > " escaped.
inline void append_xml_attribute(std::string& out, std::string_view text) {
  append_markup_text(out, text, {true, true, true});
}

}  // namespace qv
