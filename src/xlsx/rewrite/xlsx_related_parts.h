// The package parts that tie a workbook's parts together, as a rewrite edits
// them: the relationships of a part and the package's content types, read as
// the edits so far left them, and the addition of a part the workbook part
// relates to (the styles part of a workbook that had none).
#pragma once

#include <functional>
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
  std::string part;  // the target resolved against the relating part's folder
};

// The internal parts `part` relates to, as stored; none when its
// relationships part is missing or not readable.
std::vector<RelatedPart> related_parts(const ZipPackage& package, const std::string& part);

// The XML part `part` as `edits` replaced it, else as stored; `stored_name`
// gets the name under which it is stored (or was added). Failure: the part
// is missing or not readable XML.
Result<XmlDocument> read_edited_xml(const ZipPackage& package, const PackageEdits& edits,
                                                            const std::string& part, std::string& stored_name);

// Gives the text of `part` (as `edits` replaced it, else as stored) to
// `edit` and keeps what it answers when that differs. A missing part is left
// as it is. Failure: the part cannot be read (the text names it and, when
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
