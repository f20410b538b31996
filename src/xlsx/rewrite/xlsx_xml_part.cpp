/*
 * Parses and writes a workbook's XML parts with pugixml, and charges each parsed tree against a
 * budget held per thread. An XmlTreeBudget, while it lives, is the current budget of its thread
 * and sits over the one before it. parse_xml_part estimates a tree's size from the text and takes
 * that from the current budget. It then gives the document a deleter that returns those bytes when
 * the document is freed. The other helpers match element and attribute names by their part after
 * any namespace prefix.
 */
#include "xlsx/rewrite/xlsx_xml_part.h"

#include <algorithm>
#include <cstring>

#include "xlsx/xlsx_texts.h"

namespace qv::xlsx {

namespace {

std::string_view after_colon(const char* name) {
  std::string_view view(name);
  const auto colon = view.find(':');
  return colon == std::string_view::npos ? view : view.substr(colon + 1);
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// The budget in force on this thread, if any.
thread_local XmlTreeBudget* current_budget = nullptr;
// Tells budgets apart that live at the same address one after another.
thread_local std::uint64_t budgets_made = 0;

// What a tree of `text` takes, about: a copy of the text, and a node for each
// element and each run of text between tags (64 bytes in pugixml) and an
// attribute record for each attribute (40 bytes). Comments, declarations and
// processing instructions make no nodes.
std::uint64_t tree_bytes(std::string_view text) {
  constexpr std::uint64_t kNodeBytes = 64, kAttributeBytes = 40;
  // Worked example: the text <c r="A1"><v>1</v></c> is 22 bytes and makes 3 nodes (c, v and the
  // text "1") and 1 attribute, so it costs 22 + 3*64 + 40 = 254.
  std::uint64_t nodes = 0, attributes = 0;
  bool in_tag = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside quotes nothing counts, so a '=' or '>' within an attribute value neither adds an
    // attribute nor closes the tag.
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (in_tag) {
      if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '=') {
        ++attributes;
      } else if (c == '>') {
        in_tag = false;
        // A run of text between tags counts as a node only when some character follows the '>' and
        // it is not '<'.
        if (i + 1 < text.size() && text[i + 1] != '<') ++nodes;
      }
    } else if (c == '<') {
      in_tag = true;
      // At the text's end the next character is taken as '/', so a lone trailing '<' adds no node.
      const char next = i + 1 < text.size() ? text[i + 1] : '/';
      if (next != '/' && next != '!' && next != '?') ++nodes;
    }
  }
  return text.size() + nodes * kNodeBytes + attributes * kAttributeBytes;
}

}  // namespace

XmlTreeBudget::XmlTreeBudget(std::uint64_t bytes)
    : serial_(++budgets_made), left_(bytes), bytes_(bytes), outer_(current_budget) {
  current_budget = this;
}

// Budgets on a thread must end in the reverse order they began, as scopes do; the outer one then
// becomes current again.
XmlTreeBudget::~XmlTreeBudget() { current_budget = outer_; }

void XmlTreeBudget::give_back(XmlTreeBudget* budget, std::uint64_t serial, std::uint64_t bytes) {
  // Only a budget still in force on this thread takes bytes back.
  for (XmlTreeBudget* live = current_budget; live != nullptr; live = live->outer_) {
    if (live == budget && live->serial_ == serial) {
      // The credit is capped at the budget's size.
      live->left_ = std::min(live->bytes_, live->left_ + bytes);
      return;
    }
  }
}

void XmlTreeRelease::operator()(pugi::xml_document* document) const {
  delete document;
  if (budget != nullptr) XmlTreeBudget::give_back(budget, serial, bytes);
}

XmlDocument new_xml_document() { return XmlDocument(new pugi::xml_document()); }

Status XmlTreeBudget::spend(std::string_view text, std::string_view part, std::string_view whose) {
  const std::uint64_t cost = tree_bytes(text);
  // When the cost exceeds what is left, nothing is taken, and only the first failure's message is
  // kept for the part.
  if (cost > left_) {
    const std::string reason = xml_tree_too_large_text(text.size(), cost, left_, bytes_);
    if (!failure_) failure_ = part.empty() ? unreadable_related_part_text(reason) : unreadable_part_text(part, whose, reason);
    return Status::failure(reason);
  }
  left_ -= cost;
  // The cost is kept so that parse_xml_part ties exactly this amount to the document it makes.
  last_cost_ = cost;
  return Status::ok();
}

Result<XmlDocument> parse_xml_part(std::string_view text, std::string_view part, std::string_view whose) {
  XmlTreeRelease release;
  if (current_budget != nullptr) {
    if (Status spent = current_budget->spend(text, part, whose); !spent) return Result<XmlDocument>::failure(spent.message());
    release = {current_budget, current_budget->serial_, current_budget->last_cost_};
  }
  // A document that fails below gives its bytes back as it goes.
  XmlDocument document(new pugi::xml_document(), release);
  // Whitespace-only text, the declaration and a DOCTYPE are kept in the tree; the DOCTYPE is kept
  // so that the loop below can refuse it.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration | pugi::parse_doctype;
  const pugi::xml_parse_result parsed = document->load_buffer(text.data(), text.size(), options, pugi::encoding_auto);
  if (!parsed) return Result<XmlDocument>::failure(parsed.description());
  for (const pugi::xml_node node : document->children()) {
    if (node.type() == pugi::node_doctype) return Result<XmlDocument>::failure("XML part with a DOCTYPE");
  }
  if (!document->document_element()) return Result<XmlDocument>::failure("empty XML part");
  return document;
}

std::string serialize_xml_node(const pugi::xml_node& node) {
  StringWriter writer;
  node.print(writer, "", pugi::format_raw);
  return std::move(writer.out);
}

std::string serialize_xml_part(const pugi::xml_document& document) {
  StringWriter writer;
  bool has_declaration = false;
  for (const pugi::xml_node node : document.children()) has_declaration |= node.type() == pugi::node_declaration;
  // Parts without a declaration get the one spreadsheet programs write.
  if (!has_declaration) writer.out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  // The declaration is written by hand only when the tree lacks one; otherwise the tree's own is
  // saved as it was read.
  document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(writer.out);
}

std::string_view local_name(const pugi::xml_node& node) { return after_colon(node.name()); }
std::string_view local_name(const pugi::xml_attribute& attribute) { return after_colon(attribute.name()); }

pugi::xml_node child_named(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && local_name(child) == name) return child;
  }
  return {};
}

pugi::xml_attribute attribute_named(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    if (local_name(attribute) == name) return attribute;
  }
  return {};
}

void set_attribute(pugi::xml_node node, const char* name, std::string_view value) {
  // The name must match exactly, prefix included, unlike attribute_named; a missing attribute is
  // appended after the others.
  pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) attribute = node.append_attribute(name);
  // The value is copied into a std::string because pugixml takes a NUL-terminated string.
  attribute.set_value(std::string(value).c_str());
}

void remove_children_named(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node child = parent.first_child(); child;) {
    // The next sibling is taken before the child is removed, since a removed node can no longer
    // lead to its siblings.
    const pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_element && local_name(child) == name) parent.remove_child(child);
    child = next;
  }
}

std::string prefix_of(const pugi::xml_node& node) {
  std::string_view name(node.name());
  const auto colon = name.find(':');
  // The prefix keeps its colon ("x:" for "x:row"), so that it can be put in front of a local name
  // as it is.
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

}  // namespace qv::xlsx
