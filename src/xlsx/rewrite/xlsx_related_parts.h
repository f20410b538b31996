// The package parts that tie a workbook's parts together, as a rewrite edits
// them: the relationships of a part and the package's content types, read as
// the edits so far left them, and the addition of a part the workbook part
// relates to (the styles part of a workbook that had none). Relationships
// parts are streamed, never held as trees: a small crafted package may hold
// millions of relationships (hyperlinks), of which the rewrite needs a few.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "core/result.h"
#include "reading/xlsx/zip_package.h"
#include "xlsx/rewrite/xlsx_package.h"
#include "xlsx/rewrite/xlsx_xml_part.h"

namespace qv::xlsx {

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
std::string relationships_part_of(const std::string& part);

// A part that another relates to, as its relationships part tells.
struct RelatedPart {
  std::string type;  // the last segment of the relationship type ("comments", "table")
  // The target resolved against the relating part's folder, as the package
  // stores it when it holds it.
  std::string part;
};

// The internal parts `part` relates to by a relationship of one of `types`
// (last segments), as stored, each once; none when its relationships part
// is missing or not readable.
std::vector<RelatedPart> related_parts(const ZipPackage& package, const std::string& part,
                                       std::initializer_list<std::string_view> types);

// One relationship of a relationships part, its values unescaped.
struct Relationship {
  std::string_view id, type, target;
  bool external = false;
};

// Calls `each` for every relationship of the relationships part `rels_part`
// as `edits` replaced it, else as stored, streamed. A missing part has none.
// Failure: the part cannot be read (the reader's text).
Status for_each_relationship(const ZipPackage& package, const PackageEdits& edits, const std::string& rels_part,
                             const std::function<void(const Relationship&)>& each);

// True when `type` (a relationship type URI) ends in the segment `kind`.
bool relationship_type_is(std::string_view type, std::string_view kind);

// The XML part `part` as `edits` replaced it, else as stored; `stored_name`
// gets the name under which it is stored (or was added). Failure: the part
// is missing or not readable XML (`whose` names what it serves in a refusal
// of its tree's size).
Result<XmlDocument> read_edited_xml(const ZipPackage& package, const PackageEdits& edits,
                                    const std::string& part, std::string& stored_name,
                                    std::string_view whose = "the workbook");

// Gives the text of `part` (as `edits` replaced or added it, else as stored)
// to `edit` and keeps what it answers when that differs, the text held once.
// A part neither stored nor added is left missing. Failure: the part cannot be read (the text names it and, when
// given, `whose` it is: `the sheet "Data"`).
Status edit_part_text(const ZipPackage& package, const std::string& part, PackageEdits& edits,
                      const std::function<std::string(const std::string&)>& edit,
                      std::string_view whose = "the workbook");

// Adds `part` with `content` to the package, a relationship of type
// `relationship_type` (the last segment of the type's URI, "styles") from
// the workbook part to it, and its content type as an override.
Status add_workbook_part(const ZipPackage& package, const std::string& workbook_part, const std::string& part,
                         std::string_view relationship_type, std::string_view content_type, std::string content,
                         PackageEdits& edits);

}  // namespace qv::xlsx
