/*
 * Writes sheets into a new workbook in one streaming pass. Each sheet gets a worksheet named by
 * worksheet_name_for from the names already added and its 1-based position. Its exported rows are
 * written cell by cell, and the worksheet is finished before the next one is added. The first
 * failing status is returned at once, and save() runs only after every sheet succeeds.
 */
#include "xlsx/new_workbook/xlsx_new_workbook.h"

#include "export/export_row_source.h"
#include "xlsx/new_workbook/xlsx_cell_format.h"
#include "xlsx/xlsx_number_text.h"
#include "xlsx/xlsx_sheet_name.h"
#include "xlsx/new_workbook/xlsx_stream_writer.h"

namespace qv::xlsx {

namespace {

// Writes one sheet's rows into the writer's current worksheet.
class SheetWriter {
 public:
  explicit SheetWriter(XlsxStreamWriter& writer) : writer_(writer) {}

  Status write_row(const MultiSheetData& sheet, const ExportRowView& view, const std::vector<std::uint64_t>& columns) {
    const auto& cells = view.row.cells;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // The style is reduced to a CellFormatKey and looked up by that key, so cells with equal
      // keys get the same CellStyleId.
      const CellStyleId style = writer_.style(cell_format_key(export_row_cell_style(sheet, view, columns, i)));
      if (Status written = write_cell(i, cells[i], style); !written) return written;
    }
    // The row index advances only after every cell of the row was written.
    ++next_row_;
    return Status::ok();
  }

 private:
  // A text that is wholly a finite decimal number is written as that number.
  Status write_cell(std::size_t column, const std::string& text, CellStyleId style) {
    // An empty text skips the number check and is always written as a text cell.
    if (!text.empty()) {
      if (const auto number = parse_finite_number(text)) return writer_.write_number(next_row_, column, *number, style);
    }
    return writer_.write_text(next_row_, column, text, style);
  }

  XlsxStreamWriter& writer_;
  std::uint64_t next_row_ = 0;
};

}  // namespace

Status write_new_workbook(const std::vector<MultiSheetData>& sheets, const std::vector<std::uint64_t>& columns,
                          const std::string& destination_path, const ExportOptions& options,
                          const AppendedSourceRows& appended, RowProgress& progress) {
  auto created = XlsxStreamWriter::create(destination_path, {.fit_widths = options.autoSizeColumns});
  if (!created) return created.status();
  XlsxStreamWriter& writer = created.value();

  for (std::size_t index = 0; index < sheets.size(); ++index) {
    const MultiSheetData& sheet = sheets[index];
    if (Status added = writer.add_worksheet(worksheet_name_for(writer.worksheet_names(), sheet.name, index + 1));
        !added) {
      return added;
    }
    // A fresh SheetWriter per sheet makes each worksheet's rows start again at 0.
    SheetWriter rows_writer(writer);
    Status rows = for_each_export_row(sheet, columns, options, appended, [&](const ExportRowView& view) {
      progress.before_row();
      return rows_writer.write_row(sheet, view, columns);
    });
    if (!rows) return rows;
    if (Status finished = writer.finish_worksheet(options.freezeHeader); !finished) return finished;
  }
  return writer.save();
}

}  // namespace qv::xlsx
