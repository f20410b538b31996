// Makes a spreadsheet program recalculate every formula of a rewritten
// workbook when it opens it: the calculation chain (its part, relationship
// and content type) is dropped and the workbook part asks for a full
// recalculation on load. Needed once cell values changed or formulas went.
#pragma once

#include <string>

#include "core/result.h"
#include "reading/xlsx/zip_package.h"
#include "xlsx/rewrite/xlsx_package.h"

namespace qv::xlsx {

// `workbook_part` is the stored name of the workbook part. The changed parts
// are added to `edits`. Failure: a part that cannot be read.
Status require_recalculation(const ZipPackage& package, const std::string& workbook_part, PackageEdits& edits);

}  // namespace qv::xlsx
