/*
 * Makes a rewritten workbook recalculate when it is next opened. The calculation chain is dropped,
 * along with its relationship and its content-type override, and the workbook's calcPr gets
 * fullCalcOnLoad="1". Each part is edited as text starting from what earlier edits left, so
 * everything else keeps its bytes.
 */
#include "xlsx/rewrite/xlsx_recalculation.h"

#include <functional>
#include <optional>
#include <string_view>

#include "reading/xlsx/package_parts.h"
#include "xlsx/rewrite/xlsx_package.h"
#include "xlsx/rewrite/xlsx_related_parts.h"
#include "xlsx/rewrite/xlsx_xml_text_edit.h"
#include "xlsx/xlsx_texts.h"

namespace qv::xlsx {

namespace {

// The workbook part's children that its schema places after calcPr.
bool comes_after_calc_properties(std::string_view local) {
  static constexpr std::string_view kAfterCalcPr[] = {
      "oleSize",       "customWorkbookViews", "pivotCaches",       "smartTagPr", "smartTagTypes",
      "webPublishing", "fileRecoveryPr",      "webPublishObjects", "extLst"};
  for (const auto later : kAfterCalcPr) {
    if (local == later) return true;
  }
  return false;
}

// The workbook part's text asking for a full recalculation on load: its
// calcPr gets fullCalcOnLoad="1", or a calcPr is added where the schema
// places it. Everything else keeps its bytes, however many defined names
// the part holds.
std::optional<std::string> with_full_calculation_on_load(const std::string& text) {
  std::optional<XmlChildTag> calc, after;
  const auto root = outline_xml_root(text, [&](const XmlChildTag& child) {
    // Returning false once calcPr is found stops the outline early; `after` keeps only the first
    // child that the schema places after calcPr.
    if (child.local == "calcPr") calc = child;
    else if (!after && comes_after_calc_properties(child.local)) after = child;
    return !calc;
  });
  // A part with no root element gives no result, which the caller reports as a failure.
  if (!root) return std::nullopt;
  if (calc) {
    // Only the bytes of calcPr's start tag are rewritten, then spliced back between the text
    // before and after it.
    const std::string_view tag = std::string_view(text).substr(calc->begin, calc->end - calc->begin);
    const std::string set = edit_xml_text(tag, [](const XmlStartTag&, const std::optional<std::string>&) {
      XmlTagEdit edit;
      edit.attributes.emplace_back("fullCalcOnLoad", "1");
      return edit;
    });
    std::string out;
    out.reserve(text.size() + set.size());
    out.append(text, 0, calc->begin).append(set).append(text, calc->end);
    return out;
  }
  // The root's prefix is reused so that the new element shares its namespace: a root named
  // x:workbook gives <x:calcPr fullCalcOnLoad="1"/>.
  const std::string element = "<" + std::string(prefix_of_name(root->name)) + "calcPr fullCalcOnLoad=\"1\"/>";
  // The new element goes before the first child that the schema places after calcPr, when there is
  // one.
  return with_inserted_element(text, *root, after ? std::optional<std::size_t>(after->begin) : std::nullopt, element);
}

// `text` without the elements named `local` for which `drop` holds.
std::string without_elements(const std::string& text, std::string_view local,
                             const std::function<bool(const XmlStartTag&)>& drop) {
  return edit_xml_text(text, [&](const XmlStartTag& tag, const std::optional<std::string>&) {
    XmlTagEdit edit;
    edit.remove = tag.local == local && drop(tag);
    return edit;
  });
}

}  // namespace

Status require_recalculation(const ZipPackage& package, const std::string& workbook_part, PackageEdits& edits) {
  // The calculation chain, found by streaming the workbook's relationships.
  const std::string rels_part = relationships_part_of(workbook_part);
  std::optional<std::string> chain;
  // The relationships are read as earlier edits left them; if several are of type calcChain, the
  // last one listed is the chain.
  const Status listed = for_each_relationship(package, edits, rels_part, [&](const Relationship& relationship) {
    if (relationship_type_is(relationship.type, "calcChain")) {
      chain = resolve_part_target(workbook_part, relationship.target);
    }
  });
  // When listing fails or there is no chain, nothing is removed, and the recalculation flag is
  // still set below.
  if (listed && chain) {
    // The chain part is removed only when the package holds it, under its stored name.
    if (const auto stored = package.find(*chain)) edits.removed.insert(*stored);
    if (Status removed = edit_part_text(package, rels_part, edits, [](const std::string& text) {
          return without_elements(text, "Relationship", [](const XmlStartTag& tag) {
            const std::string* type = tag.attribute("Type");
            return type != nullptr && relationship_type_is(*type, "calcChain");
          });
        });
        !removed) {
      return removed;
    }
    // Content-type overrides name parts with a leading slash, which the resolved name lacks:
    // xl/calcChain.xml is matched as /xl/calcChain.xml.
    const std::string chain_name = "/" + *chain;
    if (Status removed = edit_part_text(package, "[Content_Types].xml", edits, [&](const std::string& text) {
          return without_elements(text, "Override", [&](const XmlStartTag& tag) {
            const std::string* name = tag.attribute("PartName");
            return name != nullptr && *name == chain_name;
          });
        });
        !removed) {
      return removed;
    }
  }

  // The workbook part as an earlier edit left it (its names moved).
  bool outlined = true;
  const Status recalculated = edit_part_text(package, workbook_part, edits, [&](const std::string& text) {
    std::optional<std::string> asked = with_full_calculation_on_load(text);
    // A part with no root is left unchanged by this edit, and the failure is reported once
    // edit_part_text returns.
    outlined = asked.has_value();
    if (!asked) return text;
    return std::move(*asked);
  });
  if (!recalculated) return recalculated;
  if (!outlined) return Status::failure(unreadable_part_text(workbook_part, "the workbook", "it holds no XML element"));
  return Status::ok();
}

}  // namespace qv::xlsx
