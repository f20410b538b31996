/*
 * Collects one text per si element, in document order. A plain t child adds its text, each r run
 * adds the text of its t, and any other child is skipped.
 */
#include "xlsx/xlsx_shared_strings.h"

#include "xlsx/xlsx_xml_part.h"

namespace qv::xlsx {

Result<std::vector<std::string>> read_shared_strings(std::string_view part_text) {
  auto document = parse_xml_part(part_text);
  if (!document) return Result<std::vector<std::string>>::failure(document.message());
  std::vector<std::string> texts;
  for (const pugi::xml_node item : document.value()->document_element().children()) {
    // Non-element nodes and elements other than si are skipped and take no place in the list.
    if (item.type() != pugi::node_element || local_name(item) != "si") continue;
    std::string text;
    for (const pugi::xml_node part : item.children()) {
      if (local_name(part) == "t") {
        text += part.child_value();
      } else if (local_name(part) == "r") {
        text += child_named(part, "t").child_value();
      }
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace qv::xlsx
