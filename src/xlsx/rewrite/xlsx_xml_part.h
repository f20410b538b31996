// XML parts of a package as pugixml documents. Documents with a DOCTYPE are
// refused (no entity tricks); text is kept exactly, whitespace included, and
// saved back in the same form.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "core/result.h"

namespace qv::xlsx {

class XmlTreeBudget;

// Gives a parsed part's tree back to the budget it was counted in when the
// document goes (nothing for a document made without a budget).
struct XmlTreeRelease {
  XmlTreeBudget* budget = nullptr;
  std::uint64_t serial = 0;  // the budget's, so that a budget gone meanwhile is left alone
  std::uint64_t bytes = 0;
  void operator()(pugi::xml_document* document) const;
};
using XmlDocument = std::unique_ptr<pugi::xml_document, XmlTreeRelease>;

// An empty document of no budget, for a part made anew.
XmlDocument new_xml_document();

// Failure: the text is not well-formed XML, holds a DOCTYPE, or its tree
// would pass the budget of this thread (XmlTreeBudget). `part` and `whose`
// name the part for the budget's refusal (`the sheet "Data"`).
Result<XmlDocument> parse_xml_part(std::string_view text, std::string_view part = {},
                                   std::string_view whose = "the workbook");

// While one lives on a thread, the trees that parse_xml_part builds there
// may take at most `bytes` of memory together, as told from their texts'
// markup before anything is parsed: a small crafted part of millions of
// elements is refused instead of filling memory. The bound counts the trees
// held at once: a document given up gives its bytes back. Once a part has been
// refused, failure() keeps its text, so that a caller that passed over the
// refusal (a relationships part read as "no relationships") cannot end in
// success.
class XmlTreeBudget {
 public:
  explicit XmlTreeBudget(std::uint64_t bytes);
  ~XmlTreeBudget();
  XmlTreeBudget(const XmlTreeBudget&) = delete;
  XmlTreeBudget& operator=(const XmlTreeBudget&) = delete;

  // Counts the tree of `text`, of the part `part` (of `whose`). Failure: it
  // would pass what is left (the sizes in MB, for the caller to name the part).
  Status spend(std::string_view text, std::string_view part = {}, std::string_view whose = "the workbook");
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  friend struct XmlTreeRelease;
  friend Result<XmlDocument> parse_xml_part(std::string_view text, std::string_view part, std::string_view whose);
  // The bytes of a tree that went; on another thread, or once the budget
  // went, nothing.
  static void give_back(XmlTreeBudget* budget, std::uint64_t serial, std::uint64_t bytes);

  std::uint64_t serial_;
  std::uint64_t last_cost_ = 0;
  std::uint64_t left_;
  std::uint64_t bytes_;
  std::optional<std::string> failure_;
  XmlTreeBudget* outer_;
};
std::string serialize_xml_part(const pugi::xml_document& document);
// One element and its content as XML text, without added indentation.
std::string serialize_xml_node(const pugi::xml_node& node);

// The name of `node` without its namespace prefix ("x:row" gives "row").
std::string_view local_name(const pugi::xml_node& node);
std::string_view local_name(const pugi::xml_attribute& attribute);
// The first child whose local name is `name`, or an empty node.
pugi::xml_node child_named(const pugi::xml_node& parent, std::string_view name);
// The first attribute whose local name is `name` (any prefix), or an empty attribute.
pugi::xml_attribute attribute_named(const pugi::xml_node& node, std::string_view name);
// Sets the attribute, adding it when missing.
void set_attribute(pugi::xml_node node, const char* name, std::string_view value);
// Removes every child element whose local name is `name`.
void remove_children_named(pugi::xml_node parent, std::string_view name);
// The prefix of `node`'s name with its colon ("x:" for "x:row"), or "".
std::string prefix_of(const pugi::xml_node& node);

}  // namespace qv::xlsx
