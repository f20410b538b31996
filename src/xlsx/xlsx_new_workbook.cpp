/*
 * Writes a new workbook from exported sheets in one pass. Each sheet's rows come from
 * for_each_export_row, and a SheetWriter turns each row into cells: a number where the text parses
 * as a finite number, otherwise a string, with the worksheet limits checked first. The library
 * streams rows to the AtomicFile's temporary path, and only a successful close is followed by
 * commit. One CellFormatCache serves every sheet, while column widths are measured per sheet and
 * applied when that sheet ends.
 */
#include "xlsx/xlsx_new_workbook.h"

#include <cerrno>
#include <memory>
#include <string_view>

#include <xlsxwriter.h>

#include "core/atomic_file.h"
#include "core/os_error.h"
#include "export/export_row_source.h"
#include "xlsx/xlsx_cell_format.h"
#include "xlsx/xlsx_column_widths.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_number_text.h"
#include "xlsx/xlsx_sheet_name.h"

namespace qv::xlsx {

namespace {

// Font size assumed when measuring widths for a cell whose format names none.
constexpr double kDefaultFontSize = 11;

// Frees a workbook that was not closed; closing would write the file.
struct WorkbookFree {
  void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using WorkbookHandle = std::unique_ptr<lxw_workbook, WorkbookFree>;

Status writer_failure(lxw_error error) { return Status::failure(lxw_strerror(error)); }

// Closing writes the package. When a file operation failed there, the
// system's error (a full disk, a file size limit) says more than the
// writer's generic text.
Status close_workbook(lxw_workbook* workbook) {
  // Cleared first so that a nonzero errno afterwards comes from the close itself, not from an
  // earlier call.
  errno = 0;
  const lxw_error closed = workbook_close(workbook);
  // Saved at once, before any later call can overwrite it.
  const int system_error = errno;
  if (closed == LXW_NO_ERROR) return Status::ok();
  const bool file_operation = closed == LXW_ERROR_CREATING_XLSX_FILE || closed == LXW_ERROR_CREATING_TMPFILE ||
                              closed == LXW_ERROR_READING_TMPFILE || closed == LXW_ERROR_ZIP_FILE_OPERATION ||
                              closed == LXW_ERROR_ZIP_FILE_ADD || closed == LXW_ERROR_ZIP_CLOSE;
  // A file error that left errno at 0 has no system cause, so it falls through to the writer's own
  // text.
  if (file_operation && system_error != 0) return Status::failure(io_error_to_text(system_error));
  return writer_failure(closed);
}

// Writes one sheet's rows into `worksheet`.
class SheetWriter {
 public:
  // One writer per worksheet. next_row_ starts at 0 and counts rows in arrival order, so rows land
  // top to bottom with no gaps, and widths_ holds this sheet's measurements only.
  SheetWriter(lxw_worksheet* worksheet, CellFormatCache& formats, bool fit_widths)
      : worksheet_(worksheet), formats_(formats), fit_widths_(fit_widths) {}

  Status write_row(const MultiSheetData& sheet, const ExportRowView& view, const std::vector<std::uint64_t>& columns) {
    const auto& cells = view.row.cells;
    // Only the last cell's column is checked, since columns run 0..size-1. A row of 16,385 cells
    // has last column 16,384 and is refused, as is any row once next_row_ reaches 1,048,576. An
    // empty row is not checked and still takes a row number.
    if (!cells.empty() && !cell_within_limits(next_row_, cells.size() - 1)) {
      return Status::failure(std::string(kCellOutsideLimitsText));
    }
    const auto row = static_cast<lxw_row_t>(next_row_);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const CellFormatKey key = cell_format_key(export_row_cell_style(sheet, view, columns, i));
      // The first failing cell stops the row; cells already written stay, and next_row_ is not
      // advanced.
      if (Status written = write_cell(row, static_cast<lxw_col_t>(i), cells[i], key); !written) return written;
    }
    ++next_row_;
    return Status::ok();
  }

  void finish_sheet(bool freeze_header) {
    // Freezes the pane below the first row, so that row stays in view.
    if (freeze_header) worksheet_freeze_panes(worksheet_, 1, 0);
    if (fit_widths_) widths_.apply(worksheet_);
  }

 private:
  Status write_cell(lxw_row_t row, lxw_col_t column, const std::string& text, const CellFormatKey& key) {
    lxw_format* format = formats_.format_for(key);
    lxw_error error = LXW_NO_ERROR;
    // An empty text with no format writes nothing, so the cell stays absent rather than blank.
    if (text.empty()) {
      if (format != nullptr) error = worksheet_write_blank(worksheet_, row, column, format);
    } else if (const auto number = parse_finite_number(text)) {
      error = worksheet_write_number(worksheet_, row, column, *number, format);
      // The General format shows at most 11 characters of a number.
      if (fit_widths_) observe(column, std::string_view(number_display_text(*number)).substr(0, 11), key);
    } else {
      // Only texts are held to the length limit; numbers never reach this check.
      if (!string_within_limit(text)) return Status::failure(std::string(kStringTooLongText));
      error = worksheet_write_string(worksheet_, row, column, text.c_str(), format);
      if (fit_widths_) observe(column, text, key);
    }
    return error == LXW_NO_ERROR ? Status::ok() : writer_failure(error);
  }

  void observe(lxw_col_t column, std::string_view shown, const CellFormatKey& key) {
    widths_.observe(column, shown, key.font_size.value_or(kDefaultFontSize), key.bold);
  }

  lxw_worksheet* worksheet_;
  CellFormatCache& formats_;
  bool fit_widths_;
  ColumnWidths widths_;
  std::uint64_t next_row_ = 0;
};

}  // namespace

Status write_new_workbook(const std::vector<MultiSheetData>& sheets, const std::vector<std::uint64_t>& columns,
                          const std::string& destination_path, const ExportOptions& options,
                          const AppendedSourceRows& appended, RowProgress& progress) {
  // The workbook is written to the temporary path, and commit at the end is the only call here
  // aimed at the destination.
  auto output = AtomicFile::create(destination_path);
  if (!output) return output.status();

  // Rows always arrive in order, so the writer can stream each row to disk
  // instead of holding the whole workbook in memory.
  lxw_workbook_options writer_options{};
  writer_options.constant_memory = LXW_TRUE;
  WorkbookHandle workbook(workbook_new_opt(output.value().temp_path().c_str(), &writer_options));
  // workbook_new_opt reports failure only as a null pointer, so it is given as an allocation
  // failure.
  if (!workbook) return Status::failure(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
  CellFormatCache formats(workbook.get());

  for (std::size_t index = 0; index < sheets.size(); ++index) {
    const MultiSheetData& sheet = sheets[index];
    // index + 1 is the sheet's 1-based position, used for a fallback name.
    const std::string name = worksheet_name_for(workbook.get(), sheet.name, index + 1);
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), name.c_str());
    if (worksheet == nullptr) return Status::failure(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    SheetWriter writer(worksheet, formats, options.autoSizeColumns);
    Status rows = for_each_export_row(sheet, columns, options, appended, [&](const ExportRowView& view) {
      // Progress is reported once per row, before its cells are written.
      progress.before_row();
      return writer.write_row(sheet, view, columns);
    });
    // A failed row ends the whole export; the handle then frees the workbook unclosed through
    // WorkbookFree, so no package is written.
    if (!rows) return rows;
    writer.finish_sheet(options.freezeHeader);
  }

  // workbook_close frees the workbook itself, so the handle lets go of it first; otherwise
  // WorkbookFree would free it a second time.
  if (Status closed = close_workbook(workbook.release()); !closed) return closed;
  return output.value().commit();
}

}  // namespace qv::xlsx
