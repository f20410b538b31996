/*
 * Edits XML text by scanning it for markup by hand instead of building a tree, so every byte no
 * edit touches is copied to the output unchanged. edit_xml_text walks start tags in document
 * order. It splits each one with parse_tag into a name and attribute value offsets, hands the
 * caller an XmlStartTag with unescaped values, and then copies, rewrites or drops the tag.
 * element_end finds where a removed, verbatim or retexted element stops by counting nested tags of
 * the same name. outline_xml_root and with_inserted_element work as a pair: offsets the outline
 * takes from a text say where in that same text a new child goes.
 */
#include "xlsx/rewrite/xlsx_xml_text_edit.h"

#include <cstdint>
#include <functional>
#include <optional>

#include "core/utf8.h"

namespace qv::xlsx {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t find_start_tag(std::string_view text, std::string_view qualified, std::size_t from) {
  const std::string opening = "<" + std::string(qualified);
  for (std::size_t at = text.find(opening, from); at != std::string_view::npos; at = text.find(opening, at + 1)) {
    const std::size_t after = at + opening.size();
    // Each hit must be followed by a blank, '>' or '/', so searching for "<row" skips "<rows>". A
    // name that ends exactly at the end of the text is not taken.
    if (after < text.size() && (text[after] == '>' || text[after] == '/' || is_xml_space(text[after]))) return at;
  }
  return std::string_view::npos;
}

std::string unescape_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const std::size_t end = text.find(';', i);
    // A reference is read only when a ';' lies at most ten characters after the '&'. Otherwise the
    // '&' is copied as a plain character and the scan goes on from the next character.
    if (end == std::string_view::npos || end - i > 10) {
      out += text[i];
      continue;
    }
    const std::string_view entity = text.substr(i + 1, end - i - 1);
    if (entity == "amp") out += '&';
    else if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "quot") out += '"';
    else if (entity == "apos") out += '\'';
    else if (entity.size() > 1 && entity[0] == '#') {
      // A character reference: "&#65;" reads the decimal digits into 65, and "&#x41;" reads the
      // same value in hex, with the 'x' skipped by the substr below.
      const bool hex = entity[1] == 'x' || entity[1] == 'X';
      std::uint32_t code = 0;
      for (const char c : entity.substr(hex ? 2 : 1)) {
        const int digit = (c >= '0' && c <= '9')             ? c - '0'
                          : hex && (c >= 'a' && c <= 'f')    ? c - 'a' + 10
                          : hex && (c >= 'A' && c <= 'F')    ? c - 'A' + 10
                                                             : -1;
        // Any non-digit turns the whole reference into U+FFFD. So does a value already past
        // 0x10FFFF before the next digit is added, which also keeps the 32-bit multiplication from
        // overflowing.
        if (digit < 0 || code > 0x10FFFF) {
          code = 0xFFFD;
          break;
        }
        code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      }
      append_utf8(out, code);
    } else {
      // An unknown name such as "&nbsp;" is copied whole, from '&' through ';'.
      out.append(text.substr(i, end - i + 1));
    }
    // Set to the ';' so that the loop's increment resumes just past the reference.
    i = end;
  }
  return out;
}

std::string_view local_of_name(std::string_view qualified) {
  const auto colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

namespace {

// Every view and offset points into the tag text given to parse_tag, so a ParsedTag is usable only
// while that text lives. value_start is just past the opening quote, and value_end is at the
// closing quote.
struct ParsedTag {
  std::string_view name;  // qualified
  struct Attribute {
    std::string_view name;
    std::size_t value_start = 0, value_end = 0;  // within the tag text
    char quote = '"';
  };
  std::vector<Attribute> attributes;
  bool self_closing = false;
};

// `tag` runs from "<" to ">" of a start tag.
ParsedTag parse_tag(std::string_view tag) {
  // The name runs from just after '<' to the first blank, '>' or '/'. The tag counts as
  // self-closing when its next-to-last character is '/', as in "<c/>".
  ParsedTag parsed;
  std::size_t i = 1;
  while (i < tag.size() && !is_xml_space(tag[i]) && tag[i] != '>' && tag[i] != '/') ++i;
  parsed.name = tag.substr(1, i - 1);
  parsed.self_closing = tag.size() >= 2 && tag[tag.size() - 2] == '/';
  // Each attribute is read as a name, optional blanks, '=', optional blanks, then a value in
  // either quote up to the next quote of that kind. The first piece that breaks this shape ends
  // the scan, and any attributes after it are not reported.
  while (i < tag.size()) {
    while (i < tag.size() && is_xml_space(tag[i])) ++i;
    const std::size_t name_start = i;
    while (i < tag.size() && tag[i] != '=' && !is_xml_space(tag[i]) && tag[i] != '>' && tag[i] != '/') ++i;
    // An empty name means the scan has reached '/' or '>'.
    if (i == name_start) break;
    const std::string_view name = tag.substr(name_start, i - name_start);
    while (i < tag.size() && is_xml_space(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') break;
    ++i;
    while (i < tag.size() && is_xml_space(tag[i])) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) break;
    const char quote = tag[i];
    const std::size_t value_end = tag.find(quote, i + 1);
    if (value_end == std::string_view::npos) break;
    parsed.attributes.push_back({name, i + 1, value_end, quote});
    i = value_end + 1;
  }
  return parsed;
}

// The end of the element whose start tag ends at `from` (just past its ">"):
// the offset just past its end tag.
std::size_t element_end(std::string_view text, std::size_t from, std::string_view name) {
  // Depth is counted by exact qualified name, so "<x:row>" and "<row>" are different elements.
  // Comments and CDATA sections are skipped whole, so tag-like text inside them is not counted.
  // Without a matching end tag, the element runs to the end of the text.
  std::size_t depth = 1;
  std::size_t i = from;
  while (i < text.size()) {
    const std::size_t open = text.find('<', i);
    if (open == std::string_view::npos) return text.size();
    if (text.compare(open, 4, "<!--") == 0) {
      const std::size_t close = text.find("-->", open);
      i = close == std::string_view::npos ? text.size() : close + 3;
      continue;
    }
    if (text.compare(open, 9, "<![CDATA[") == 0) {
      const std::size_t close = text.find("]]>", open);
      i = close == std::string_view::npos ? text.size() : close + 3;
      continue;
    }
    const std::size_t close = text.find('>', open);
    if (close == std::string_view::npos) return text.size();
    const std::string_view tag = text.substr(open, close - open + 1);
    if (tag.size() > 2 && tag[1] == '/') {
      std::size_t n = 2;
      while (n < tag.size() && !is_xml_space(tag[n]) && tag[n] != '>') ++n;
      if (tag.substr(2, n - 2) == name && --depth == 0) return close + 1;
    } else if (tag[1] != '?' && tag[1] != '!') {
      const ParsedTag inner = parse_tag(tag);
      // A nested start tag of the same name that is not self-closing opens one more level. For
      // example, after "<a>" in "<a><a/><a></a></a>", depth goes 1, 2, 1, 0, so the scan returns
      // just past the last "</a>".
      if (inner.name == name && !inner.self_closing) ++depth;
    }
    i = close + 1;
  }
  return text.size();
}

}  // namespace

std::size_t past_other_markup(std::string_view text, std::size_t open) {
  auto past = [&](std::string_view close) {
    const std::size_t at = text.find(close, open);
    return at == std::string_view::npos ? text.size() : at + close.size();
  };
  // "<!--" and "<![CDATA[" are tested before the bare "<!", so a comment ends at "-->" rather than
  // at its first '>'. Unterminated markup runs to the end of the text. End tags give npos, just as
  // start tags do.
  if (text.compare(open, 4, "<!--") == 0) return past("-->");
  if (text.compare(open, 9, "<![CDATA[") == 0) return past("]]>");
  if (text.compare(open, 2, "<?") == 0) return past("?>");
  if (text.compare(open, 2, "<!") == 0) return past(">");
  return std::string_view::npos;
}

// Just past the ">" of the tag that begins at `open`, past quoted values
// that may hold a ">"; npos when the text ends first.
std::size_t tag_end(std::string_view text, std::size_t open) {
  // A quote is tracked only when it opens outside any other quote, so an apostrophe inside a
  // double-quoted value ends nothing.
  char quote = 0;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

std::string_view prefix_of_name(std::string_view qualified) {
  const auto colon = qualified.find(':');
  return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon + 1);
}

std::optional<XmlRootOutline> outline_xml_root(std::string_view text,
                                               const std::function<bool(const XmlChildTag&)>& each) {
  std::optional<XmlRootOutline> root;
  // depth counts open elements with the root included. At depth 1, a start tag is one of the
  // root's children, and an end tag closes the root.
  std::size_t depth = 0;
  bool reporting = static_cast<bool>(each);
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i)) {
    if (const std::size_t past = past_other_markup(text, i); past != std::string_view::npos) {
      i = past;
      continue;
    }
    const std::size_t end = tag_end(text, i);
    // A tag whose '>' never comes makes the whole outline fail.
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view tag = text.substr(i, end - i);
    if (tag.size() > 1 && tag[1] == '/') {
      if (depth == 1 && root) {
        root->end_tag = i;
        return root;
      }
      // An end tag met before any root leaves depth at 0.
      if (depth > 0) --depth;
    } else {
      const bool self_closing = tag.size() >= 2 && tag[tag.size() - 2] == '/';
      std::size_t n = 1;
      while (n < tag.size() && !is_xml_space(tag[n]) && tag[n] != '>' && tag[n] != '/') ++n;
      const std::string_view name = tag.substr(1, n - 1);
      if (!root) {
        // The first start tag is the root, and its end_tag stays 0 until its end tag is met. For a
        // self-closing "<r/>", end is 4, so end - 2 = 2 is where "/>" begins.
        root = XmlRootOutline{name, 0, self_closing};
        if (self_closing) {
          root->end_tag = end - 2;
          return root;
        }
      } else if (depth == 1 && reporting) {
        // Once `each` answers false, reporting stops but the scan goes on, because the root's end
        // tag is still needed.
        reporting = each(XmlChildTag{local_of_name(name), i, end});
      }
      if (!self_closing) ++depth;
    }
    i = end;
  }
  return std::nullopt;  // the root is never closed
}

std::string with_inserted_element(std::string_view text, const XmlRootOutline& root, std::optional<std::size_t> at,
                                  std::string_view element) {
  std::string out;
  out.reserve(text.size() + element.size() + root.name.size() + 3);
  // `at` is an offset into the same text the outline was made from, and the element goes in just
  // before it.
  if (at) {
    out.append(text.substr(0, *at)).append(element).append(text.substr(*at));
  } else if (root.self_closing) {
    out.append(text.substr(0, root.end_tag)).append(">").append(element);
    out.append("</").append(root.name).append(">").append(text.substr(root.end_tag + 2));
  } else {
    // Otherwise the element lands just before the root's end tag, as its last child.
    out.append(text.substr(0, root.end_tag)).append(element).append(text.substr(root.end_tag));
  }
  return out;
}

// Returns a pointer into this tag's own list, valid while that list is unchanged. The first
// attribute with the given local name wins, so "r:id" and "id" are not told apart.
const std::string* XmlStartTag::attribute(std::string_view local_name) const {
  for (const auto& [name, value] : attributes) {
    if (name == local_name) return &value;
  }
  return nullptr;
}

// Apostrophes are left as they are; edit_xml_text escapes them itself when a value sits in single
// quotes.
std::string escape_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string edit_xml_text(std::string_view text, const XmlTagEditor& edit) {
  std::string out;
  out.reserve(text.size() + 64);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('<', i);
    if (open == std::string_view::npos) break;
    std::size_t skip_to = std::string_view::npos;
    // Comments, CDATA sections, processing instructions, declarations and end tags are copied
    // through unchanged via skip_to. When one is unterminated, skip_to stays npos and the copy
    // runs to the end of the text.
    if (text.compare(open, 4, "<!--") == 0) skip_to = text.find("-->", open), skip_to += skip_to == std::string_view::npos ? 0 : 3;
    else if (text.compare(open, 9, "<![CDATA[") == 0) skip_to = text.find("]]>", open), skip_to += skip_to == std::string_view::npos ? 0 : 3;
    else if (open + 1 < text.size() && (text[open + 1] == '?' || text[open + 1] == '!' || text[open + 1] == '/')) {
      skip_to = text.find('>', open);
      if (skip_to != std::string_view::npos) ++skip_to;
    } else {
      // Everything else, from '<' to the next '>', is taken as a start tag.
      const std::size_t close = text.find('>', open);
      if (close == std::string_view::npos) break;
      const std::string_view tag = text.substr(open, close - open + 1);
      const ParsedTag parsed = parse_tag(tag);
      XmlStartTag start;
      start.local = local_of_name(parsed.name);
      for (const auto& attribute : parsed.attributes) {
        start.attributes.emplace_back(local_of_name(attribute.name),
                                      unescape_xml_text(tag.substr(attribute.value_start, attribute.value_end - attribute.value_start)));
      }
      // The text of an element that holds only text.
      std::optional<std::string> content;
      std::size_t after_element = close + 1;
      if (!parsed.self_closing) {
        // An element counts as text-only when the first '<' after its start tag begins exactly
        // "</name>". So "<v>1</v>" gives content "1", "<v></v>" gives "", and an element with a
        // child element gives no content.
        const std::size_t next = text.find('<', close + 1);
        const std::string end_tag = "</" + std::string(parsed.name) + ">";
        if (next != std::string_view::npos && text.compare(next, end_tag.size(), end_tag) == 0) {
          content = unescape_xml_text(text.substr(close + 1, next - close - 1));
          after_element = next + end_tag.size();
        }
      }
      const XmlTagEdit change = edit(start, content);
      // The text between the previous stop and this tag is kept whatever the answer, so removing
      // an element leaves the whitespace before it in place.
      out.append(text, i, open - i);
      if (change.remove) {
        // A removed element is skipped to just past its end tag, and nothing of it is written.
        i = parsed.self_closing ? close + 1 : element_end(text, close + 1, parsed.name);
        continue;
      }
      // verbatim is read only on this path. When the answer also changes attributes or text, the
      // element's children are still visited.
      if (change.attributes.empty() && !change.text) {
        out.append(tag);
        i = close + 1;
        // Copying straight through to element_end's result means no start tag inside the element
        // reaches `edit`.
        if (change.verbatim && !parsed.self_closing) {
          const std::size_t end = element_end(text, close + 1, parsed.name);
          out.append(text, i, end - i);
          i = end;
        }
        continue;
      }
      // The tag written anew: its name, its attributes as they were unless changed, the changes.
      std::string rewritten = "<" + std::string(parsed.name);
      std::vector<bool> applied(change.attributes.size(), false);
      // `last` marks how far the original tag has been copied. Each attribute's stretch runs from
      // there to its closing quote, so the blanks before an attribute travel with it.
      std::size_t last = 1 + parsed.name.size();
      for (const auto& attribute : parsed.attributes) {
        const std::string_view local = local_of_name(attribute.name);
        std::size_t k = 0;
        while (k < change.attributes.size() && change.attributes[k].first != local) ++k;
        if (k == change.attributes.size()) {
          // An unchanged attribute is copied byte for byte, with its blank, name, '=' and quotes.
          rewritten.append(tag.substr(last, attribute.value_end + 1 - last));
        } else {
          applied[k] = true;
          // A removal (no value) writes nothing, which also drops the attribute's leading blanks.
          // A new value keeps the attribute's original name and quote character.
          if (change.attributes[k].second) {
            rewritten.append(tag.substr(last, attribute.value_start - last));
            std::string value = escape_xml_text(*change.attributes[k].second);
            if (attribute.quote == '\'') {
              // Because escape_xml_text leaves apostrophes alone, each one inside single quotes
              // becomes "&apos;". The search resumes 6 characters on, past the inserted entity.
              for (std::size_t at = value.find('\''); at != std::string::npos; at = value.find('\'', at + 6)) {
                value.replace(at, 1, "&apos;");
              }
            }
            rewritten += value;
            rewritten += attribute.quote;
          }
        }
        last = attribute.value_end + 1;
      }
      // Changes that matched no attribute are added at the end in double quotes, under the name
      // exactly as given. A removal aimed at an absent attribute does nothing.
      for (std::size_t k = 0; k < change.attributes.size(); ++k) {
        if (!applied[k] && change.attributes[k].second) {
          rewritten += " " + change.attributes[k].first + "=\"" + escape_xml_text(*change.attributes[k].second) + "\"";
        }
      }
      if (!change.text) {
        // Without new text, the tail after the last attribute (">" or "/>") is copied, and the
        // loop then visits the element's content as usual.
        rewritten.append(tag.substr(last));
        out += rewritten;
        i = close + 1;
        continue;
      }
      // New text drops the tag's original tail, so "<v/>" becomes "<v>text</v>". Whatever the
      // element held before, children included, is replaced.
      rewritten += ">";
      rewritten += escape_xml_text(*change.text);
      rewritten += "</" + std::string(parsed.name) + ">";
      out += rewritten;
      if (parsed.self_closing) {
        i = close + 1;
      } else if (content) {
        i = after_element;
      } else {
        // An element with children is skipped to past its end tag, because its content has been
        // replaced.
        i = element_end(text, close + 1, parsed.name);
      }
      continue;
    }
    const std::size_t end = skip_to == std::string_view::npos ? text.size() : skip_to;
    out.append(text, i, end - i);
    i = end;
  }
  // Keeps whatever follows the last stop, including a start tag whose '>' never comes.
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

}  // namespace qv::xlsx
