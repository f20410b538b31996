/*
 * Opens an XLSX package and then loads its part list, its shared strings and its styles, in that
 * order, so that later sheet scans can turn string indexes and number formats into cell values. A
 * shared-strings failure fails the open; a styles failure does not.
 */
#include "reading/xlsx/xlsx_workbook.h"

#include "reading/reader_texts.h"

namespace qv {

Result<std::unique_ptr<XlsxWorkbook>> XlsxWorkbook::open(const std::string& path) {
  auto package = ZipPackage::open(path);
  if (!package) return package.status();
  std::unique_ptr<XlsxWorkbook> workbook(new XlsxWorkbook());
  workbook->package_ = package.take();
  auto parts = read_workbook_parts(*workbook->package_);
  if (!parts) return parts.status();
  workbook->parts_ = parts.take();
  if (workbook->parts_.shared_strings_part) {
    auto strings = SharedStrings::read(*workbook->package_, *workbook->parts_.shared_strings_part);
    if (!strings) return strings.status();
    workbook->strings_ = strings.take();
  }
  // Styles only add dates and looks: a workbook whose styles part is damaged
  // still reads, as plain numbers without styles.
  if (workbook->parts_.styles_part) {
    auto styles = StylesTable::read(*workbook->package_, *workbook->parts_.styles_part);
    if (styles) {
      workbook->styles_ = styles.take();
      workbook->styles_read_ = true;
    }
  }
  return workbook;
}

Status XlsxWorkbook::scan(std::size_t index, SheetCellSink& sink) const {
  // at() throws std::out_of_range for an index past the sheet list, so callers keep index below
  // sheets().size().
  const SheetEntry& sheet = parts_.sheets.at(index);
  // A chart or dialog sheet succeeds without a single call on the sink.
  if (sheet.kind == SheetPartKind::Other) return Status::ok();
  if (sheet.part.empty()) {
    return Status::failure(reader_texts::workbook_invalid("sheet " + sheet.name + " has no worksheet part"));
  }
  return scan_sheet(*package_, sheet.part, strings_, styles_, sink);
}

}  // namespace qv
