// A new XLSX workbook written row by row with libxlsxwriter, shared by every
// writer of new workbooks (the sheet export, the batch export, the direct
// XLSX export), so the limits, blank cells, fitted widths, the frozen header
// and what a failure leaves behind are the same for all of them.
//
//   auto writer = XlsxStreamWriter::create(path, fit_widths);   // the folder must exist
//   if (!writer) return writer.status();
//   writer.value().add_worksheet("Sheet1");
//   ... writer.value().write_text(row, column, text, key) ...
//   writer.value().finish_worksheet(freeze_header);
//   return writer.value().save();
//
// Rows go to disk as they are written (the library's constant-memory mode),
// so a worksheet's rows must be written in ascending order, and the cells of
// a row from left to right. The cells reach the library on a thread of their
// own (xlsx_cell_hand_off.h), so the caller reads and checks its next rows
// while the library formats the last ones; a failed write of the rows to
// disk is answered by a later write, finish_worksheet() or save(). Every cell is checked against the worksheet's
// limits before the library sees it; a refused cell gives a text of
// xlsx_limits.h, and a failed write of the rows to disk the operating
// system's text. Texts are stored as xlsx_cell_text.h says. The workbook
// goes to a temporary file beside the destination that only save() renames
// into place: a writer dropped before that, or a failed save, leaves no file
// of its own and any earlier file untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <xlsxwriter.h>

#include "core/atomic_file.h"
#include "core/result.h"
#include "xlsx/xlsx_cell_format.h"
#include "xlsx/xlsx_cell_hand_off.h"
#include "xlsx/xlsx_column_widths.h"

namespace qv::xlsx {

class XlsxStreamWriter {
 public:
  // With `fit_widths`, every column gets the width of its widest shown
  // value (at most 255 characters) when its worksheet is finished.
  static Result<XlsxStreamWriter> create(const std::string& destination_path, bool fit_widths);
  // Writes straight to `file_path`, for a caller that puts the file in place
  // itself (the batch export's temporary output file).
  static Result<XlsxStreamWriter> create_at(const std::string& file_path, bool fit_widths);

  XlsxStreamWriter(XlsxStreamWriter&&) noexcept = default;
  XlsxStreamWriter& operator=(XlsxStreamWriter&&) noexcept = default;

  // Starts the next worksheet (the one that the cells go to from now on).
  // `name` must be a name the workbook accepts (see xlsx_sheet_name.h).
  Status add_worksheet(const std::string& name);
  // One cell of the current worksheet, with the format `key` describes.
  Status write_number(std::uint64_t row, std::uint64_t column, double value, const CellFormatKey& key);
  // An empty text is a blank cell.
  Status write_text(std::uint64_t row, std::uint64_t column, const std::string& text, const CellFormatKey& key);
  Status write_boolean(std::uint64_t row, std::uint64_t column, bool value, const CellFormatKey& key);
  // A cell without a value: it keeps its format, and with the plain format
  // it is left out. The cell is still checked against the limits.
  Status write_blank(std::uint64_t row, std::uint64_t column, const CellFormatKey& key);

  // Ends the current worksheet: optionally freezes its first row, and sets
  // the fitted widths.
  void finish_worksheet(bool freeze_header);

  // Writes the workbook and renames it into place (create_at: only writes
  // it). Failures: the operating system's text for a failed file operation
  // (a full disk: "No space left on device (os error 28)"),
  // kTemporaryFilesShortText when a worksheet came out short, the library's
  // error text otherwise.
  Status save();

  lxw_workbook* workbook() const { return workbook_.get(); }

 private:
  struct WorkbookFree {
    // Frees a workbook that was not closed; closing would write the file.
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
  };

  XlsxStreamWriter(std::optional<AtomicFile> output, lxw_workbook* workbook, bool fit_widths);

  Status check_cell(std::uint64_t row, std::uint64_t column);
  // A cell refused with `text`, unless a cell queued before it had failed.
  Status refused(std::string_view text);
  void observe(std::uint64_t column, std::string_view shown, const CellFormatKey& key);

  std::optional<AtomicFile> output_;  // none when the caller puts the file in place
  std::unique_ptr<lxw_workbook, WorkbookFree> workbook_;
  std::unique_ptr<CellFormatCache> formats_;  // formats belong to the workbook
  bool fit_widths_;
  lxw_worksheet* worksheet_ = nullptr;
  ColumnWidths widths_;
  // Last, so it stops writing before the workbook is freed; none after save().
  std::unique_ptr<XlsxCellHandOff> hand_off_;
};

}  // namespace qv::xlsx
