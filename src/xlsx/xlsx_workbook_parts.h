// The workbook part of a package and the parts it points to: worksheets by
// name, the shared strings, the styles and the calculation chain; and the
// change that makes a spreadsheet program recalculate every formula on load.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "core/result.h"
#include "xlsx/xlsx_package.h"

namespace qv::xlsx {

struct WorksheetPart {
  std::string name;  // as the workbook lists it
  std::string part;  // package part name, "xl/worksheets/sheet1.xml"
};

class WorkbookParts {
 public:
  // Reads the package's relationships and workbook part. Failure: the package
  // is not a readable workbook.
  static Result<WorkbookParts> read(const ZipPackage& package);

  // Worksheets (not chart sheets) in workbook order.
  const std::vector<WorksheetPart>& worksheets() const { return worksheets_; }
  const std::optional<std::string>& shared_strings_part() const { return shared_strings_part_; }
  const std::optional<std::string>& styles_part() const { return styles_part_; }

  // Drops the calculation chain (its part, relationship and content type) and
  // asks for a full recalculation on load, adding the changed parts to `edits`.
  Status require_recalculation(const ZipPackage& package, PackageEdits& edits);

 private:
  std::string workbook_part_;
  std::string workbook_rels_part_;
  std::shared_ptr<pugi::xml_document> workbook_;
  std::shared_ptr<pugi::xml_document> workbook_rels_;
  std::vector<WorksheetPart> worksheets_;
  std::optional<std::string> shared_strings_part_;
  std::optional<std::string> styles_part_;
  std::optional<std::string> calc_chain_part_;
};

// The part a relationship target names, seen from the folder `base_folder`
// ("xl/"): "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", an
// absolute "/xl/x.xml" gives "xl/x.xml", ".." steps up.
std::string resolve_part_name(const std::string& base_folder, const std::string& target);

}  // namespace qv::xlsx
