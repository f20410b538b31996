#include "reading/xlsx/read_workbook_source.h"

#include "reading/xlsx/sheet_rows.h"
#include "reading/xlsx/xlsx_workbook.h"

namespace qv {

Status read_workbook_source(const std::string& path, WorkbookCellConverter convert, const FilledRowHandler* plain,
                            const StyledRowHandler* styled) {
  auto opened = XlsxWorkbook::open(path);
  if (!opened) return opened.status();
  const XlsxWorkbook& workbook = *opened.value();
  for (std::size_t i = 0; i < workbook.sheets().size(); ++i) {
    const std::string& name = workbook.sheets()[i].name;
    SheetRowCallback on_row = [&](const std::vector<CellValue>& row, std::size_t filled,
                                  const std::vector<const CellStyle*>* styles) {
      if (styled != nullptr) return (*styled)(name, row, *styles);
      return (*plain)(name, row, filled);
    };
    SheetReadResult result = read_sheet_rows(workbook, i, styled != nullptr, convert, on_row);
    // A sheet that cannot be read is skipped; the others still count.
    if (!result.status) return result.status;
  }
  return Status::ok();
}

}  // namespace qv
