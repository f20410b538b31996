#include "xlsx/rewrite/xlsx_recalculation.h"

#include <memory>
#include <string_view>

#include "reading/xlsx/package_parts.h"
#include "xlsx/rewrite/xlsx_package.h"
#include "xlsx/rewrite/xlsx_related_parts.h"
#include "xlsx/rewrite/xlsx_xml_part.h"

namespace qv::xlsx {

namespace {

bool type_is(const pugi::xml_node& relationship, std::string_view kind) {
  const std::string_view type = relationship.attribute("Type").value();
  return type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/';
}

// Where a calcPr element goes among the workbook's children: before the
// first element that the workbook schema places after it.
pugi::xml_node insert_calc_properties(pugi::xml_node workbook, const std::string& prefix) {
  static constexpr std::string_view kAfterCalcPr[] = {
      "oleSize",       "customWorkbookViews", "pivotCaches",       "smartTagPr", "smartTagTypes",
      "webPublishing", "fileRecoveryPr",      "webPublishObjects", "extLst"};
  const std::string name = prefix + "calcPr";
  for (pugi::xml_node child = workbook.first_child(); child; child = child.next_sibling()) {
    for (const auto later : kAfterCalcPr) {
      if (child.type() == pugi::node_element && local_name(child) == later) {
        return workbook.insert_child_before(name.c_str(), child);
      }
    }
  }
  return workbook.append_child(name.c_str());
}

void remove_children_where(pugi::xml_node parent, auto&& condition) {
  for (pugi::xml_node child = parent.first_child(); child;) {
    const pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_element && condition(child)) parent.remove_child(child);
    child = next;
  }
}

}  // namespace

Status require_recalculation(const ZipPackage& package, const std::string& workbook_part, PackageEdits& edits) {
  std::string rels_name;
  if (auto rels = read_edited_xml(package, edits, relationships_part_of(workbook_part), rels_name)) {
    std::optional<std::string> chain;
    for (const pugi::xml_node relationship : rels.value()->document_element().children()) {
      if (relationship.type() == pugi::node_element && type_is(relationship, "calcChain")) {
        chain = resolve_part_target(workbook_part, relationship.attribute("Target").value());
      }
    }
    if (chain) {
      if (const auto stored = package.find(*chain)) edits.removed.insert(*stored);
      remove_children_where(rels.value()->document_element(),
                            [](const pugi::xml_node& node) { return type_is(node, "calcChain"); });
      edits.replaced[rels_name] = serialize_xml_part(*rels.value());

      std::string types_name;
      auto types = read_edited_xml(package, edits, "[Content_Types].xml", types_name);
      if (!types) return types.status();
      const std::string chain_name = "/" + *chain;
      remove_children_where(types.value()->document_element(), [&](const pugi::xml_node& node) {
        return local_name(node) == "Override" && node.attribute("PartName").value() == chain_name;
      });
      edits.replaced[types_name] = serialize_xml_part(*types.value());
    }
  }

  std::string workbook_name;
  // The workbook part as an earlier edit left it (its names moved).
  auto workbook = read_edited_xml(package, edits, workbook_part, workbook_name);
  if (!workbook) return workbook.status();
  const pugi::xml_node root = workbook.value()->document_element();
  pugi::xml_node calc = child_named(root, "calcPr");
  if (!calc) calc = insert_calc_properties(root, prefix_of(root));
  pugi::xml_attribute full = calc.attribute("fullCalcOnLoad");
  if (!full) full = calc.append_attribute("fullCalcOnLoad");
  full.set_value("1");
  edits.replaced[workbook_name] = serialize_xml_part(*workbook.value());
  return Status::ok();
}

}  // namespace qv::xlsx
