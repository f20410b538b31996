/*
 * Reads and edits the relationships and content-types parts that link a workbook's parts, seeing
 * each part as the rewrite's PackageEdits left it when edited and as stored otherwise.
 * for_each_relationship streams a relationships part through RelationshipsReader to a callback;
 * related_parts and add_workbook_part build on it. edit_part_text is the shared read-modify-write
 * step: it hands a part's text to an edit function and records only changed text in `edits`, keyed
 * by the part's stored name. add_workbook_part chains these to add a relationship, a content-type
 * override and then the new part's content.
 */
#include "xlsx/rewrite/xlsx_related_parts.h"

#include <algorithm>
#include <set>
#include <utility>

#include "reading/xlsx/package_parts.h"
#include "reading/xlsx/xml_stream.h"
#include "xlsx/xlsx_texts.h"
#include "xlsx/rewrite/xlsx_xml_part.h"
#include "xlsx/rewrite/xlsx_xml_text_edit.h"

namespace qv::xlsx {

namespace {

constexpr std::string_view kRelationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kRelationshipTypeBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// `target` relative to the folder of `from` ("styles.xml" from "xl/workbook.xml").
std::string relative_target(const std::string& from, const std::string& target) {
  // From xl/workbook.xml the folder is xl/, so xl/styles.xml gives styles.xml and
  // xl/worksheets/sheet1.xml gives worksheets/sheet1.xml; a target outside the folder gets a
  // leading slash, making it package-absolute.
  const auto slash = from.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : from.substr(0, slash + 1);
  if (!folder.empty() && target.starts_with(folder)) return target.substr(folder.size());
  return "/" + target;
}

// Hands each Relationship element of a relationships part to a callback.
class RelationshipsReader : public XmlHandler {
 public:
  explicit RelationshipsReader(const std::function<void(const Relationship&)>& each) : each_(each) {}
  // Missing attributes read as empty, only TargetMode External marks a relationship external, and
  // elements other than Relationship are passed over.
  void start(std::string_view name, const XmlAttributes& attributes) override {
    if (name != "Relationship") return;
    const auto mode = attributes.get("TargetMode");
    each_(Relationship{attributes.get("Id").value_or(""), attributes.get("Type").value_or(""),
                       attributes.get("Target").value_or(""), mode && *mode == "External"});
  }
  void end(std::string_view) override {}
  void text(std::string_view) override {}

 private:
  // Held by reference, so the reader must not outlive the callback; for_each_relationship keeps
  // both on its own stack for the whole parse.
  const std::function<void(const Relationship&)>& each_;
};

}  // namespace

std::string relationships_part_of(const std::string& part) {
  const auto slash = part.find_last_of('/');
  // A part at the package root keeps its relationships in the root _rels folder.
  if (slash == std::string::npos) return "_rels/" + part + ".rels";
  return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

std::vector<RelatedPart> related_parts(const ZipPackage& package, const std::string& part,
                                       std::initializer_list<std::string_view> types) {
  std::vector<RelatedPart> related;
  // An empty edit set makes the read below see the relationships part as stored, whatever the
  // rewrite has changed.
  const PackageEdits stored_only;
  std::set<std::pair<std::string, std::string>> seen;
  const Status read = for_each_relationship(package, stored_only, relationships_part_of(part),
                                            [&](const Relationship& relationship) {
    if (relationship.external) return;
    const auto slash = relationship.type.find_last_of('/');
    // The last segment of the type URI, or the whole type when it has no slash.
    const std::string_view kind = slash == std::string_view::npos ? relationship.type : relationship.type.substr(slash + 1);
    if (std::find(types.begin(), types.end(), kind) == types.end()) return;
    const std::string target = resolve_part_target(part, relationship.target);
    // The stored name is used when the package holds the target, so later lookups match its stored
    // spelling; each (type, part) pair is kept once.
    RelatedPart found{std::string(kind), package.find(target).value_or(target)};
    if (seen.emplace(found.type, found.part).second) related.push_back(std::move(found));
  });
  // A read failure drops what was gathered before it, so callers get all or nothing.
  if (!read) related.clear();
  return related;
}

bool relationship_type_is(std::string_view type, std::string_view kind) {
  // The byte before `kind` must be a slash, so kind sheet does not match a type ending in
  // worksheet, and a type equal to `kind` alone does not match.
  return type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/';
}

Status for_each_relationship(const ZipPackage& package, const PackageEdits& edits, const std::string& rels_part,
                             const std::function<void(const Relationship&)>& each) {
  RelationshipsReader reader(each);
  const auto stored = package.find(rels_part);
  const std::string name = stored.value_or(rels_part);
  // An edited version wins over the stored one; it is looked up under the stored name, or under
  // the given name for a part that was only added.
  if (const auto edited = edits.replaced.find(name); edited != edits.replaced.end()) {
    return parse_xml_text(name, edited->second, reader);
  }
  // With neither a stored part nor an edit, the callback is never called and the result is
  // success.
  if (!stored) return Status::ok();
  // Streamed, the part is held nowhere: only the package's bounds on what
  // its parts inflate to apply. The fast tokenizer of worksheets, since a
  // crafted part of millions of relationships is read several times over.
  return parse_worksheet_part(package, *stored, UINT64_MAX, reader);
}

Result<XmlDocument> read_edited_xml(const ZipPackage& package, const PackageEdits& edits,
                                    const std::string& part, std::string& stored_name,
                                    std::string_view whose) {
  using Parsed = Result<XmlDocument>;
  const auto stored = package.find(part);
  // stored_name is set before anything can fail, so the caller has it on failure too.
  stored_name = stored ? *stored : part;
  if (const auto edited = edits.replaced.find(stored_name); edited != edits.replaced.end()) {
    return parse_xml_part(edited->second, stored_name, whose);
  }
  if (!stored) return Parsed::failure("missing part " + part);
  auto text = read_held_part(package, *stored);
  if (!text) return Parsed::failure(text.message());
  return parse_xml_part(text.value(), *stored, whose);
}

Status edit_part_text(const ZipPackage& package, const std::string& part, PackageEdits& edits,
                      const std::function<std::string(const std::string&)>& edit, std::string_view whose) {
  const auto stored = package.find(part);
  if (const auto edited = edits.replaced.find(stored.value_or(part)); edited != edits.replaced.end()) {
    std::string changed = edit(edited->second);
    // Assigning only on change spares a copy when the edit left the text as it was.
    if (changed != edited->second) edited->second = std::move(changed);
    return Status::ok();
  }
  if (!stored) return Status::ok();
  auto read = read_held_part(package, *stored);
  if (!read) return Status::failure(unreadable_part_text(*stored, whose, read.message()));
  std::string changed = edit(read.value());
  // An untouched stored part is not copied into `edits`, so it stays as stored.
  if (changed != read.value()) edits.replaced[*stored] = std::move(changed);
  return Status::ok();
}

namespace {

// `element` made the last child of the root of `part` (edit_part_text).
// Failure: the part cannot be read, or holds no element.
Status add_last_child(const ZipPackage& package, const std::string& part, PackageEdits& edits,
                      const std::function<std::string(std::string_view prefix)>& element) {
  // Set by the edit function; stays true when the part is missing and the function never runs.
  bool outlined = true;
  const Status edited = edit_part_text(package, part, edits, [&](const std::string& text) {
    const auto root = outline_xml_root(text);
    outlined = root.has_value();
    // Returning the text unchanged makes edit_part_text record nothing, and the failure is
    // reported below.
    if (!root) return text;
    // The element takes the root's namespace prefix, so a prefixed root gets a prefixed child.
    return with_inserted_element(text, *root, std::nullopt, element(prefix_of_name(root->name)));
  });
  if (!edited) return edited;
  if (!outlined) return Status::failure(unreadable_part_text(package.find(part).value_or(part), "the workbook",
                                                             "it holds no XML element"));
  return Status::ok();
}

}  // namespace

Status add_workbook_part(const ZipPackage& package, const std::string& workbook_part, const std::string& part,
                         std::string_view relationship_type, std::string_view content_type, std::string content,
                         PackageEdits& edits) {
  // The workbook's relationships, made when the workbook has none. The id
  // made here ("rId1s") must be none that the part has.
  const std::string rels_part = relationships_part_of(workbook_part);
  std::set<std::string, std::less<>> ids_made_alike;
  if (Status listed = for_each_relationship(package, edits, rels_part, [&](const Relationship& relationship) {
        if (relationship.id.starts_with("rId") && relationship.id.ends_with("s")) ids_made_alike.emplace(relationship.id);
      });
      !listed) {
    return Status::failure(unreadable_part_text(package.find(rels_part).value_or(rels_part), "the workbook",
                                                listed.message()));
  }
  std::string id;
  // The loop always runs once, since id starts empty; with rId1s and rId2s taken it makes rId3s.
  for (int n = 1; id.empty() || ids_made_alike.contains(id); ++n) id = "rId" + std::to_string(n) + "s";
  // The leading < is left off because each branch below adds it, with or without the root's
  // prefix.
  const std::string relationship = "Relationship Id=\"" + id + "\" Type=\"" + std::string(kRelationshipTypeBase) +
                                   std::string(relationship_type) + "\" Target=\"" +
                                   escape_xml_text(relative_target(workbook_part, part)) + "\"/>";
  // A workbook with no relationships part, stored or added, gets a new one holding only this
  // relationship.
  if (!package.find(rels_part) && !edits.replaced.contains(rels_part)) {
    edits.replaced[rels_part] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships xmlns=\"" +
                                std::string(kRelationshipsNamespace) + "\"><" + relationship + "</Relationships>";
  } else if (Status added = add_last_child(package, rels_part, edits, [&](std::string_view prefix) {
               return "<" + std::string(prefix) + relationship;
             });
             !added) {
    return added;
  }

  const std::string types_part = "[Content_Types].xml";
  // The content-types part must already exist; it is never made here.
  if (!package.find(types_part) && !edits.replaced.contains(types_part)) {
    return Status::failure(unreadable_part_text(types_part, "the workbook", "the package does not hold it"));
  }
  if (Status added = add_last_child(package, types_part, edits, [&](std::string_view prefix) {
        return "<" + std::string(prefix) + "Override PartName=\"" + escape_xml_text("/" + part) + "\" ContentType=\"" +
               escape_xml_text(content_type) + "\"/>";
      });
      !added) {
    return added;
  }

  // Set last, after both links; a failure earlier returns with the edits made so far still in
  // `edits`.
  edits.replaced[part] = std::move(content);
  return Status::ok();
}

}  // namespace qv::xlsx
