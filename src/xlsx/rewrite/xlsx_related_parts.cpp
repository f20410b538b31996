#include "xlsx/rewrite/xlsx_related_parts.h"

#include <set>

#include "reading/xlsx/package_parts.h"
#include "xlsx/xlsx_texts.h"
#include "xlsx/rewrite/xlsx_xml_part.h"

namespace qv::xlsx {

namespace {

constexpr std::string_view kRelationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kRelationshipTypeBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// `target` relative to the folder of `from` ("styles.xml" from "xl/workbook.xml").
std::string relative_target(const std::string& from, const std::string& target) {
  const auto slash = from.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : from.substr(0, slash + 1);
  if (!folder.empty() && target.starts_with(folder)) return target.substr(folder.size());
  return "/" + target;
}

}  // namespace

std::string relationships_part_of(const std::string& part) {
  const auto slash = part.find_last_of('/');
  if (slash == std::string::npos) return "_rels/" + part + ".rels";
  return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

std::vector<RelatedPart> related_parts(const ZipPackage& package, const std::string& part) {
  std::vector<RelatedPart> related;
  const auto stored = package.find(relationships_part_of(part));
  if (!stored) return related;
  auto text = read_held_part(package, *stored);
  if (!text) return related;
  auto document = parse_xml_part(text.value());
  if (!document) return related;
  for (const pugi::xml_node relationship : document.value()->document_element().children()) {
    if (relationship.type() != pugi::node_element) continue;
    if (std::string_view(relationship.attribute("TargetMode").value()) == "External") continue;
    const std::string_view type = relationship.attribute("Type").value();
    const auto slash = type.find_last_of('/');
    related.push_back({std::string(slash == std::string_view::npos ? type : type.substr(slash + 1)),
                       resolve_part_target(part, relationship.attribute("Target").value())});
  }
  return related;
}

Result<XmlDocument> read_edited_xml(const ZipPackage& package, const PackageEdits& edits,
                                                            const std::string& part, std::string& stored_name) {
  using Parsed = Result<XmlDocument>;
  const auto stored = package.find(part);
  stored_name = stored ? *stored : part;
  if (const auto edited = edits.replaced.find(stored_name); edited != edits.replaced.end()) {
    return parse_xml_part(edited->second);
  }
  if (!stored) return Parsed::failure("missing part " + part);
  auto text = read_held_part(package, *stored);
  if (!text) return Parsed::failure(text.message());
  return parse_xml_part(text.value());
}

Status edit_part_text(const ZipPackage& package, const std::string& part, PackageEdits& edits,
                      const std::function<std::string(const std::string&)>& edit, std::string_view whose) {
  const auto stored = package.find(part);
  if (!stored) return Status::ok();
  std::string text;
  if (const auto edited = edits.replaced.find(*stored); edited != edits.replaced.end()) {
    text = edited->second;
  } else {
    auto read = read_held_part(package, *stored);
    if (!read) return Status::failure(unreadable_part_text(*stored, whose, read.message()));
    text = read.take();
  }
  std::string changed = edit(text);
  if (changed != text) edits.replaced[*stored] = std::move(changed);
  return Status::ok();
}

Status add_workbook_part(const ZipPackage& package, const std::string& workbook_part, const std::string& part,
                         std::string_view relationship_type, std::string_view content_type, std::string content,
                         PackageEdits& edits) {
  // The workbook's relationships, made when the workbook has none.
  std::string rels_name;
  XmlDocument rels;
  if (auto read = read_edited_xml(package, edits, relationships_part_of(workbook_part), rels_name)) {
    rels = read.take();
  } else {
    rels = new_xml_document();
    pugi::xml_node declaration = rels->append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    declaration.append_attribute("standalone").set_value("yes");
    rels->append_child("Relationships").append_attribute("xmlns").set_value(std::string(kRelationshipsNamespace).c_str());
  }
  pugi::xml_node root = rels->document_element();
  std::set<std::string> ids;
  for (const pugi::xml_node relationship : root.children()) {
    if (relationship.type() == pugi::node_element) ids.insert(relationship.attribute("Id").value());
  }
  std::string id;
  for (int n = 1; id.empty() || ids.contains(id); ++n) id = "rId" + std::to_string(n) + "s";
  const std::string prefix = prefix_of(root);
  pugi::xml_node added = root.append_child((prefix + "Relationship").c_str());
  added.append_attribute("Id").set_value(id.c_str());
  added.append_attribute("Type").set_value((std::string(kRelationshipTypeBase) + std::string(relationship_type)).c_str());
  added.append_attribute("Target").set_value(relative_target(workbook_part, part).c_str());
  edits.replaced[rels_name] = serialize_xml_part(*rels);

  std::string types_name;
  auto types = read_edited_xml(package, edits, "[Content_Types].xml", types_name);
  if (!types) return types.status();
  pugi::xml_node types_root = types.value()->document_element();
  pugi::xml_node override_node = types_root.append_child((prefix_of(types_root) + "Override").c_str());
  override_node.append_attribute("PartName").set_value(("/" + part).c_str());
  override_node.append_attribute("ContentType").set_value(std::string(content_type).c_str());
  edits.replaced[types_name] = serialize_xml_part(*types.value());

  edits.replaced[part] = std::move(content);
  return Status::ok();
}

}  // namespace qv::xlsx
