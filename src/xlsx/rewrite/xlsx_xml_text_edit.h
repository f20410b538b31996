// Edits of an XML part made on its text, element by element, so that a part
// of any size keeps every byte the edits do not touch: attribute values
// changed or removed, the text of a text-only element replaced, an element
// removed whole or copied without looking inside.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::xlsx {

// Just past the ">" of the tag that begins at `open`, past quoted values
// that may hold a ">"; npos when the text ends first.
std::size_t tag_end(std::string_view text, std::size_t open);

struct XmlStartTag {
  std::string_view local;  // the element's name without its prefix
  // Attributes by local name, their values unescaped.
  std::vector<std::pair<std::string_view, std::string>> attributes;
  const std::string* attribute(std::string_view local_name) const;
};

struct XmlTagEdit {
  bool remove = false;    // the element goes, with everything inside it
  bool verbatim = false;  // the element's content is copied as it is, not visited
  // Attributes to set (by local name, with their prefix as written), or to
  // remove (none); an attribute that is not there is added.
  std::vector<std::pair<std::string, std::optional<std::string>>> attributes;
  // The element's new text content (an empty element takes it too).
  std::optional<std::string> text;
};

// Calls `edit` for each start tag in document order, with the element's text
// when it holds nothing but text (unescaped), and applies what it answers.
// Comments, processing instructions and CDATA sections are copied as they are.
using XmlTagEditor = std::function<XmlTagEdit(const XmlStartTag& tag, const std::optional<std::string>& text)>;
std::string edit_xml_text(std::string_view text, const XmlTagEditor& edit);

// The root element of an XML text, outlined without building a tree.
struct XmlRootOutline {
  std::string_view name;        // qualified ("x:workbook")
  std::size_t end_tag = 0;      // where its end tag begins; for a self-closing root, where its "/>" begins
  bool self_closing = false;
};
// A child element of the root: its local name and its start tag's place.
struct XmlChildTag {
  std::string_view local;
  std::size_t begin = 0, end = 0;  // from its "<" to just past its ">"
};
// Calls `each` for the root's child elements in order until it answers
// false. Nothing (no root) for a text without an element.
std::optional<XmlRootOutline> outline_xml_root(std::string_view text,
                                               const std::function<bool(const XmlChildTag&)>& each = {});

// `text` with `element` (XML text) inserted at `at`, or as the root's last
// child when `at` is none; a self-closing root is opened for it.
std::string with_inserted_element(std::string_view text, const XmlRootOutline& root, std::optional<std::size_t> at,
                                  std::string_view element);

// The prefix of a qualified name with its colon ("x:" for "x:row"), or "";
// and the name without it ("row").
std::string_view prefix_of_name(std::string_view qualified);
std::string_view local_of_name(std::string_view qualified);

// True for the blanks XML allows between a tag's parts.
bool is_xml_space(char c);

// Where the first start tag of the element named `qualified` (as written,
// with its prefix) begins at or after `from`: a "<" and the name, then a
// blank, ">" or "/". npos when there is none.
std::size_t find_start_tag(std::string_view text, std::string_view qualified, std::size_t from = 0);

// Just past the markup that begins at `open` and is no element's tag (a
// comment, CDATA, a declaration or processing instruction); npos when it is a tag.
std::size_t past_other_markup(std::string_view text, std::size_t open);

// Text made safe for XML content and attribute values.
std::string escape_xml_text(std::string_view text);
// XML text (an attribute's value or an element's text as written) with its
// entity and character references read.
std::string unescape_xml_text(std::string_view text);

}  // namespace qv::xlsx
