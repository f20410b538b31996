// An XLSX workbook opened for reading: its package, sheet list, shared
// strings and cell formats. Sheets are read one at a time by scan_sheet.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "reading/xlsx/package_parts.h"
#include "reading/xlsx/shared_strings.h"
#include "reading/xlsx/sheet_scanner.h"
#include "reading/xlsx/styles_table.h"
#include "reading/xlsx/zip_package.h"

namespace qv {

class XlsxWorkbook {
 public:
  // Failures are the reader's texts: "I/O error: ...", "Zip error: ...",
  // "Workbook is password protected", "Xml error: ...", "Invalid workbook: ...".
  static Result<std::unique_ptr<XlsxWorkbook>> open(const std::string& path);

  const std::vector<SheetEntry>& sheets() const { return parts_.sheets; }
  const SharedStrings& shared_strings() const { return strings_; }
  const StylesTable& styles() const { return styles_; }
  // False when the styles part is missing or could not be read.
  bool styles_read() const { return styles_read_; }

  // Streams the cells of sheet `index` into `sink`. A chart or dialog sheet
  // has no cells; a worksheet whose part is missing or malformed fails.
  Status scan(std::size_t index, SheetCellSink& sink) const;

  // True once the workbook's parts inflated past its budget: a sheet that
  // failed then failed for that, and the whole workbook cannot be read.
  bool inflate_budget_spent() const { return package_->inflate_budget_spent(); }

 private:
  XlsxWorkbook() = default;
  std::unique_ptr<ZipPackage> package_;
  WorkbookParts parts_;
  SharedStrings strings_;
  StylesTable styles_;
  bool styles_read_ = false;
};

}  // namespace qv
