#include "reading/xlsx/read_workbook_source.h"

#include "reading/reader_texts.h"
#include "reading/xlsx/sheet_rows.h"
#include "reading/xlsx/xlsx_workbook.h"

namespace qv {

Status read_workbook_source(const std::string& path, const SourceReadOptions& options, const FilledRowHandler* plain,
                            const StyledRowHandler* styled) {
  const WorkbookCellConverter convert = options.workbook_cell;
  const SheetFilter& wanted = options.sheet_wanted;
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
    if (wanted && !wanted(name)) continue;
    SheetReadResult result = read_sheet_rows(workbook, i, styled != nullptr, convert, on_row);
    if (!result.status) return result.status;
    // A sheet that cannot be read ends the reading: its rows would be missing without a word.
    if (result.sheet_unreadable) {
      return Status::failure(reader_texts::sheet_unreadable(name, result.unreadable_because));
    }
  }
  return Status::ok();
}

}  // namespace qv
