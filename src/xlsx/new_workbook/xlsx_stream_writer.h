// A new XLSX workbook written row by row, shared by every writer of new
// workbooks (the sheet export, the batch export, the direct XLSX export), so
// the cells, limits, blank cells, fitted widths, the frozen header and what a
// failure leaves behind are the same for all of them.
//
//   auto writer = XlsxStreamWriter::create(path, {.fit_widths = true});   // the folder must exist
//   if (!writer) return writer.status();
//   writer.value().add_worksheet("Sheet1");
//   const CellStyleId style = writer.value().style(key);
//   ... writer.value().write_text(row, column, text, style) ...
//   writer.value().finish_worksheet(freeze_header);
//   return writer.value().save();
//
// A worksheet's rows must be written in ascending order, and the cells of a
// row from left to right. Every cell is checked against the worksheet's
// limits first; a refused cell gives a text of xlsx_limits.h. Cells are
// stored as xlsx_worksheet_xml.h says: numbers exactly, in their shortest
// round-trip form. Memory stays bounded however many rows are written:
// pieces of rows are turned into XML and deflated by several workers while
// the caller writes the next ones (the file is the same byte for byte
// whatever their number), and a worksheet's compressed rows wait in an
// unnamed temporary file until its head (widths, dimension) is known.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_pieces.h"
#include "core/result.h"
#include "formats/zip_stream_writer.h"
#include "xlsx/new_workbook/xlsx_cell_format.h"
#include "xlsx/new_workbook/xlsx_worksheet_xml.h"

namespace qv::xlsx {

// The format of a cell, as style() gives it; 0 is the default format.
using CellStyleId = std::uint32_t;
inline constexpr CellStyleId kPlainStyle = 0;

struct XlsxWriterOptions {
  // Every column gets the width of its widest shown value (at most 255
  // characters) when its worksheet is finished.
  bool fit_widths = false;
  // Threads that turn rows into XML; 0 does it on the caller's thread. The
  // output does not depend on it.
  std::size_t workers = default_piece_workers();
  // Rows given as XML are deflated in pieces of this many bytes.
  std::size_t xml_piece_bytes = std::size_t{1} << 20;
};

class XlsxStreamWriter {
 public:
  // Writes the workbook to a temporary file beside `destination_path` that
  // only save() renames into place: a writer dropped before that, or a
  // failed save, leaves no file of its own and any earlier file untouched.
  static Result<XlsxStreamWriter> create(const std::string& destination_path, const XlsxWriterOptions& options);
  // Hands the workbook's bytes to `sink` in order, for a caller that puts
  // the file in place itself (the batch export's output file).
  static Result<XlsxStreamWriter> create_on(ZipStreamWriter::ByteSink sink, const XlsxWriterOptions& options);

  XlsxStreamWriter(XlsxStreamWriter&&) noexcept;
  XlsxStreamWriter& operator=(XlsxStreamWriter&&) noexcept;
  ~XlsxStreamWriter();

  // The names of the worksheets added so far, in order.
  const std::vector<std::string>& worksheet_names() const;
  // Starts the next worksheet (the one that the cells go to from now on),
  // finishing the one before if it is still open. `name` must be usable
  // beside the others (xlsx_sheet_name.h).
  Status add_worksheet(const std::string& name);

  // The cell format for `key`, made on first use.
  CellStyleId style(const CellFormatKey& key);

  // One cell of the current worksheet.
  Status write_number(std::uint64_t row, std::uint64_t column, double value, CellStyleId style);
  // An empty text is a blank cell.
  Status write_text(std::uint64_t row, std::uint64_t column, std::string_view text, CellStyleId style);
  Status write_boolean(std::uint64_t row, std::uint64_t column, bool value, CellStyleId style);
  // A cell without a value: it keeps its format, and with the plain format
  // it is left out. The cell is still checked against the limits.
  Status write_blank(std::uint64_t row, std::uint64_t column, CellStyleId style);

  // Rows made elsewhere as XML (append_rows_xml of xlsx_worksheet_xml.h,
  // with cell records whose styles and width scales come from style() and
  // width_scale()), after every row written so far and in ascending order:
  // `span` the cells they hold, `widest` their columns' widest shown values.
  // Their cells are checked by the caller against the limits. The text of
  // `xml` is taken over (left empty, holding memory to refill); it is
  // deflated on the workers in pieces cut by their bytes alone.
  Status write_rows_xml(std::string& xml, const CellsSpan& span, const std::vector<double>& widest);
  // The width of one shown character in the style's font, in characters of
  // the default font; 0 when widths are not fitted.
  float width_scale(CellStyleId style) const;

  // Ends the current worksheet: optionally freezes its first row, sets the
  // fitted widths, and writes it into the package.
  Status finish_worksheet(bool freeze_header);

  // Writes the rest of the workbook (a workbook without worksheets gets an
  // empty "Sheet1") and, for create(), renames it into place. Failures: the
  // operating system's text for a failed file operation (a full disk: "No
  // space left on device (os error 28)"; the temporary rows: "I/O error: "
  // and that text).
  Status save();

 private:
  struct State;
  explicit XlsxStreamWriter(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace qv::xlsx
