/*
 * Finds a workbook's parts by following its relationships: read() parses _rels/.rels for the
 * officeDocument part, then that part and its own .rels, resolves each internal target against the
 * workbook's folder, and pairs each sheet element with its worksheet relationship by id. The
 * parsed workbook and relationships stay in memory, so require_recalculation() edits them after a
 * successful read() and puts their new text into PackageEdits. Part names are kept without a
 * leading slash.
 */
#include "xlsx/xlsx_workbook_parts.h"

#include <string_view>

#include "xlsx/xlsx_xml_part.h"

namespace qv::xlsx {

namespace {

// Only the Type's last segment after a '/' is compared, so ".../relationships/worksheet" matches
// "worksheet", while ".../xworksheet" or a bare "worksheet" does not.
bool type_is(const pugi::xml_node& relationship, std::string_view kind) {
  const std::string_view type = relationship.attribute("Type").value();
  return type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/';
}

// Keeps the trailing slash ("xl/workbook.xml" gives "xl/"), or is empty at the root, so a relative
// target can be appended as it is.
std::string folder_of(const std::string& part) {
  const auto slash = part.find_last_of('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; a root part "a.xml" gives
// "_rels/a.xml.rels".
std::string rels_part_of(const std::string& part) {
  const auto slash = part.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + name + ".rels";
}

// A failed read passes the package's text on unchanged; a failed parse is prefixed with the part
// name.
Result<std::shared_ptr<pugi::xml_document>> read_xml(const ZipPackage& package, const std::string& part) {
  auto text = package.read_part(part);
  if (!text) return Result<std::shared_ptr<pugi::xml_document>>::failure(text.message());
  auto parsed = parse_xml_part(text.value());
  if (!parsed) return Result<std::shared_ptr<pugi::xml_document>>::failure(part + ": " + parsed.message());
  return std::shared_ptr<pugi::xml_document>(parsed.take());
}

// Where a calcPr element goes among the workbook's children: before the
// first element that the workbook schema places after it.
pugi::xml_node insert_calc_properties(pugi::xml_node workbook, const std::string& prefix) {
  // Names are compared by local name, so a prefixed workbook is handled too; when none of these
  // children exists, calcPr is appended last.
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

}  // namespace

// Splits on '/', dropping empty and "." segments and letting ".." pop the last kept one; a ".." at
// the top is dropped. Base "xl/" with "worksheets/../styles.xml" gives "xl/styles.xml", with
// "../../a.xml" gives "a.xml".
std::string resolve_part_name(const std::string& base_folder, const std::string& target) {
  std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : base_folder + target;
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string joined;
  for (const auto& segment : segments) joined += (joined.empty() ? "" : "/") + segment;
  return joined;
}

Result<WorkbookParts> WorkbookParts::read(const ZipPackage& package) {
  WorkbookParts parts;
  auto root_rels = read_xml(package, "_rels/.rels");
  if (!root_rels) return Result<WorkbookParts>::failure(root_rels.message());
  // Only the first officeDocument relationship counts, resolved from the package root, hence the
  // empty base.
  for (const pugi::xml_node relationship : root_rels.value()->document_element().children()) {
    if (type_is(relationship, "officeDocument")) {
      parts.workbook_part_ = resolve_part_name("", relationship.attribute("Target").value());
      break;
    }
  }
  // Without it the package is refused before any other part is read.
  if (parts.workbook_part_.empty()) return Result<WorkbookParts>::failure("no workbook part");
  parts.workbook_rels_part_ = rels_part_of(parts.workbook_part_);

  auto workbook = read_xml(package, parts.workbook_part_);
  if (!workbook) return Result<WorkbookParts>::failure(workbook.message());
  parts.workbook_ = workbook.take();
  auto rels = read_xml(package, parts.workbook_rels_part_);
  if (!rels) return Result<WorkbookParts>::failure(rels.message());
  parts.workbook_rels_ = rels.take();

  const std::string base = folder_of(parts.workbook_part_);
  std::vector<std::pair<std::string, std::string>> worksheet_targets;  // id, part
  for (const pugi::xml_node relationship : parts.workbook_rels_->document_element().children()) {
    if (relationship.type() != pugi::node_element) continue;
    // External targets lie outside the package, so they are skipped before being resolved as
    // parts.
    if (std::string_view(relationship.attribute("TargetMode").value()) == "External") continue;
    const std::string part = resolve_part_name(base, relationship.attribute("Target").value());
    // Worksheets are only collected here, since their order comes from the sheets list; with
    // several sharedStrings, styles or calcChain relationships the last one wins.
    if (type_is(relationship, "worksheet")) {
      worksheet_targets.emplace_back(relationship.attribute("Id").value(), part);
    } else if (type_is(relationship, "sharedStrings")) {
      parts.shared_strings_part_ = part;
    } else if (type_is(relationship, "styles")) {
      parts.styles_part_ = part;
    } else if (type_is(relationship, "calcChain")) {
      parts.calc_chain_part_ = part;
    }
  }
  // A missing sheets element gives no worksheets rather than a failure; a sheet whose id has no
  // worksheet relationship, such as a chart sheet, is left out.
  const pugi::xml_node sheets = child_named(parts.workbook_->document_element(), "sheets");
  for (const pugi::xml_node sheet : sheets.children()) {
    if (sheet.type() != pugi::node_element || local_name(sheet) != "sheet") continue;
    const std::string_view id = attribute_named(sheet, "id").value();
    for (const auto& [target_id, part] : worksheet_targets) {
      if (target_id == id) {
        parts.worksheets_.push_back({sheet.attribute("name").value(), part});
        break;
      }
    }
  }
  return parts;
}

// Edits the documents read() kept and stores their serialized text in edits, keyed by part name.
Status WorkbookParts::require_recalculation(const ZipPackage& package, PackageEdits& edits) {
  if (calc_chain_part_) {
    edits.removed.insert(*calc_chain_part_);
    pugi::xml_node relationships = workbook_rels_->document_element();
    // The next sibling is taken before removal, and every calcChain relationship is removed, not
    // only the first.
    for (pugi::xml_node relationship = relationships.first_child(); relationship;) {
      const pugi::xml_node next = relationship.next_sibling();
      if (relationship.type() == pugi::node_element && type_is(relationship, "calcChain")) {
        relationships.remove_child(relationship);
      }
      relationship = next;
    }
    edits.replaced[workbook_rels_part_] = serialize_xml_part(*workbook_rels_);

    // A failure here returns with the chain's removal and new relationships already in edits but
    // no fullCalcOnLoad.
    auto types = read_xml(package, "[Content_Types].xml");
    if (!types) return types.status();
    pugi::xml_node root = types.value()->document_element();
    const std::string chain_name = "/" + *calc_chain_part_;
    for (pugi::xml_node entry = root.first_child(); entry;) {
      const pugi::xml_node next = entry.next_sibling();
      // Override part names carry a leading slash, which the stored name lacks.
      if (local_name(entry) == "Override" && entry.attribute("PartName").value() == chain_name) root.remove_child(entry);
      entry = next;
    }
    edits.replaced["[Content_Types].xml"] = serialize_xml_part(*types.value());
  }
  const pugi::xml_node workbook = workbook_->document_element();
  pugi::xml_node calc = child_named(workbook, "calcPr");
  // A new calcPr takes the workbook root's prefix and the place the schema allows.
  if (!calc) calc = insert_calc_properties(workbook, prefix_of(workbook));
  pugi::xml_attribute full = calc.attribute("fullCalcOnLoad");
  if (!full) full = calc.append_attribute("fullCalcOnLoad");
  // Any existing value becomes "1", and the workbook part is rewritten even when there was no
  // calculation chain.
  full.set_value("1");
  edits.replaced[workbook_part_] = serialize_xml_part(*workbook_);
  return Status::ok();
}

}  // namespace qv::xlsx
