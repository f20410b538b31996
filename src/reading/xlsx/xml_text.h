// How the worksheet tokenizer reads character data and attribute values:
// what it accepts as raw text, and how it decodes references and line ends.
// Shared by the tokenizer and the worksheet rows' fast path, so that both
// accept and decode the same texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct XmlTextFault {
  std::size_t at = 0;  // offset in the raw text
  std::string_view reason;
};

// Raw text must be valid UTF-8 without control characters (tab, line feed
// and carriage return aside).
std::optional<XmlTextFault> check_raw_xml_text(std::string_view raw);

// Appends `raw` to `out` with entity and character references decoded and
// line ends normalised; in attribute values white space becomes a space.
std::optional<XmlTextFault> append_decoded_xml_text(std::string_view raw, bool attribute, std::string& out);

}  // namespace qv
