// XML parts of a package as pugixml documents. Documents with a DOCTYPE are
// refused (no entity tricks); text is kept exactly, whitespace included, and
// saved back in the same form.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "core/result.h"

namespace qv::xlsx {

Result<std::unique_ptr<pugi::xml_document>> parse_xml_part(std::string_view text);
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
