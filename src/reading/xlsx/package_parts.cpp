/*
 * Finds the workbook through the package's root relationships, then reads the workbook's sheet
 * list and its relationships to locate each sheet's part and the shared-strings and styles parts.
 * Relationships are kept in maps keyed by Id, so matches are tried in Id order. Every target is
 * resolved against the folder of the part that refers to it and then looked up in the package, so
 * only parts that are actually stored are returned.
 */
#include "reading/xlsx/package_parts.h"

#include <map>

#include "reading/reader_texts.h"
#include "reading/xlsx/xml_stream.h"

namespace qv {
namespace {

// 64 MiB, the size limit passed to each parse_xml_part call here.
constexpr std::uint64_t kSmallPartLimit = 64ull << 20;

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

struct Relationship {
  std::string type;
  std::string target;
  bool external = false;
};

class RelationshipsHandler : public XmlHandler {
 public:
  // Keyed by Id; a later duplicate Id overwrites the earlier entry through the assignment below.
  std::map<std::string, Relationship, std::less<>> by_id;
  void start(std::string_view name, const XmlAttributes& attributes) override {
    if (name != "Relationship") return;
    auto id = attributes.get("Id");
    auto target = attributes.get("Target");
    // Entries lacking Id or Target are dropped; a missing Type becomes empty and matches no suffix
    // test.
    if (!id || !target) return;
    auto mode = attributes.get("TargetMode");
    by_id[std::string(*id)] = Relationship{std::string(attributes.get("Type").value_or("")), std::string(*target),
                                           mode && *mode == "External"};
  }
  void end(std::string_view) override {}
  void text(std::string_view) override {}
};

class WorkbookHandler : public XmlHandler {
 public:
  struct Sheet {
    std::string name;
    std::string relationship_id;
  };
  std::vector<Sheet> sheets;
  void start(std::string_view name, const XmlAttributes& attributes) override {
    if (name != "sheet") return;
    auto sheet_name = attributes.get("name");
    if (!sheet_name) return;
    // A sheet without a name is skipped; one without the id attribute gets an empty relationship
    // id.
    sheets.push_back(Sheet{std::string(*sheet_name), std::string(attributes.get("id", true).value_or(""))});
  }
  void end(std::string_view) override {}
  void text(std::string_view) override {}
};

// The relationships part of `part`: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string relationships_part_of(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  // A part at the package root, such as "a.xml", gives "_rels/a.xml.rels".
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash)) + "/_rels/" + std::string(part.substr(slash + 1)) + ".rels";
}

// Reads a relationships part; a missing part is no relationship at all.
Result<std::map<std::string, Relationship, std::less<>>> read_relationships(const ZipPackage& package,
                                                                          const std::string& part) {
  auto stored = package.find(part);
  // A missing relationships part yields an empty map, not a failure.
  if (!stored) return std::map<std::string, Relationship, std::less<>>{};
  RelationshipsHandler handler;
  if (Status status = parse_xml_part(package, *stored, kSmallPartLimit, handler); !status) return status;
  return std::move(handler.by_id);
}

}  // namespace

std::string resolve_part_target(std::string_view source_part, std::string_view target) {
  std::string joined;
  // A leading slash means the package root, so it is dropped.
  if (!target.empty() && target[0] == '/') {
    joined = std::string(target.substr(1));
  } else {
    const std::size_t slash = source_part.rfind('/');
    // With no folder in `source_part` (the root relationships pass ""), the target is used
    // unchanged.
    joined = slash == std::string_view::npos ? std::string(target)
                                             : std::string(source_part.substr(0, slash + 1)) + std::string(target);
  }
  std::vector<std::string> segments;
  std::size_t begin = 0;
  // Using `<=` visits the last segment too. Empty segments from "//" or a trailing slash are
  // dropped, and ".." at the root is discarded: "xl/worksheets/../styles.xml" gives
  // "xl/styles.xml", and "../a.xml" from "" gives "a.xml".
  while (begin <= joined.size()) {
    std::size_t end = joined.find('/', begin);
    if (end == std::string::npos) end = joined.size();
    const std::string segment = joined.substr(begin, end - begin);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    begin = end + 1;
  }
  std::string resolved;
  for (const std::string& segment : segments) {
    if (!resolved.empty()) resolved += '/';
    resolved += segment;
  }
  return resolved;
}

Result<WorkbookParts> read_workbook_parts(const ZipPackage& package) {
  WorkbookParts parts;
  auto root = read_relationships(package, "_rels/.rels");
  if (!root) return root.status();
  // Used when no internal officeDocument relationship exists.
  std::string workbook = "xl/workbook.xml";
  for (const auto& [id, relationship] : root.value()) {
    if (!relationship.external && ends_with(relationship.type, "/officeDocument")) {
      workbook = resolve_part_target("", relationship.target);
      break;
    }
  }
  auto stored_workbook = package.find(workbook);
  if (!stored_workbook) {
    return Status::failure(reader_texts::workbook_invalid("the package holds no workbook part (" + workbook + ")"));
  }
  parts.workbook_part = *stored_workbook;

  WorkbookHandler sheets;
  if (Status status = parse_xml_part(package, parts.workbook_part, kSmallPartLimit, sheets); !status) return status;
  auto relationships = read_relationships(package, relationships_part_of(parts.workbook_part));
  if (!relationships) return relationships.status();

  // External targets and targets not stored in the package both give nullopt.
  auto stored_target = [&](const Relationship& relationship) -> std::optional<std::string> {
    if (relationship.external) return std::nullopt;
    return package.find(resolve_part_target(parts.workbook_part, relationship.target));
  };
  for (const auto& [id, relationship] : relationships.value()) {
    // The first match in Id order whose target is stored wins; a match that found nothing leaves
    // the field empty, so a later match can still fill it.
    if (ends_with(relationship.type, "/sharedStrings") && !parts.shared_strings_part) {
      parts.shared_strings_part = stored_target(relationship);
    } else if (ends_with(relationship.type, "/styles") && !parts.styles_part) {
      parts.styles_part = stored_target(relationship);
    }
  }
  // Packages without workbook relationships keep their parts in the usual places.
  if (relationships.value().empty()) {
    parts.shared_strings_part = package.find("xl/sharedStrings.xml");
    parts.styles_part = package.find("xl/styles.xml");
  }
  for (const auto& sheet : sheets.sheets) {
    SheetEntry entry;
    entry.name = sheet.name;
    auto it = relationships.value().find(sheet.relationship_id);
    if (it != relationships.value().end()) {
      // Any non-worksheet type, such as a chart sheet, marks the entry Other. An unknown
      // relationship id leaves the part empty and the kind Worksheet.
      if (!ends_with(it->second.type, "/worksheet")) entry.kind = SheetPartKind::Other;
      entry.part = stored_target(it->second).value_or("");
    }
    parts.sheets.push_back(std::move(entry));
  }
  return parts;
}

}  // namespace qv
