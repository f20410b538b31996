#include "xlsx/xlsx_stream_writer.h"

#include "xlsx/xlsx_cell_text.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_number_text.h"

namespace qv::xlsx {

namespace {

constexpr double kDefaultFontSize = 11;

Status writer_failure(lxw_error error) { return Status::failure(lxw_strerror(error)); }

Status written(lxw_error error) { return error == LXW_NO_ERROR ? Status::ok() : writer_failure(error); }

lxw_workbook* new_streaming_workbook(const std::string& file_path) {
  // Rows always arrive in order, so the library can stream each row to disk
  // instead of holding the whole workbook in memory.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  return workbook_new_opt(file_path.c_str(), &options);
}

}  // namespace

Result<XlsxStreamWriter> XlsxStreamWriter::create(const std::string& destination_path, bool fit_widths) {
  using R = Result<XlsxStreamWriter>;
  auto output = AtomicFile::create(destination_path);
  if (!output) return R(output.status());
  lxw_workbook* workbook = new_streaming_workbook(output.value().temp_path());
  if (workbook == nullptr) return R(writer_failure(LXW_ERROR_MEMORY_MALLOC_FAILED));
  return R(XlsxStreamWriter(output.take(), workbook, fit_widths));
}

Result<XlsxStreamWriter> XlsxStreamWriter::create_at(const std::string& file_path, bool fit_widths) {
  using R = Result<XlsxStreamWriter>;
  lxw_workbook* workbook = new_streaming_workbook(file_path);
  if (workbook == nullptr) return R(writer_failure(LXW_ERROR_MEMORY_MALLOC_FAILED));
  return R(XlsxStreamWriter(std::nullopt, workbook, fit_widths));
}

Status XlsxStreamWriter::add_worksheet(const std::string& name) {
  worksheet_ = workbook_add_worksheet(workbook_.get(), name.c_str());
  widths_ = ColumnWidths();
  return worksheet_ != nullptr ? Status::ok() : writer_failure(LXW_ERROR_MEMORY_MALLOC_FAILED);
}

Status XlsxStreamWriter::check_cell(std::uint64_t row, std::uint64_t column) const {
  if (!cell_within_limits(row, column)) return Status::failure(std::string(kCellOutsideLimitsText));
  return Status::ok();
}

void XlsxStreamWriter::observe(std::uint64_t column, std::string_view shown, const CellFormatKey& key) {
  if (!fit_widths_) return;
  widths_.observe(static_cast<std::uint16_t>(column), shown, key.font_size.value_or(kDefaultFontSize), key.bold);
}

Status XlsxStreamWriter::write_number(std::uint64_t row, std::uint64_t column, double value,
                                      const CellFormatKey& key) {
  if (Status inside = check_cell(row, column); !inside) return inside;
  // The General format shows at most 11 characters of a number.
  if (fit_widths_) observe(column, std::string_view(number_display_text(value)).substr(0, 11), key);
  return written(worksheet_write_number(worksheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                        value, formats_->format_for(key)));
}

Status XlsxStreamWriter::write_text(std::uint64_t row, std::uint64_t column, std::string_view text,
                                    const CellFormatKey& key) {
  if (text.empty()) return write_blank(row, column, key);
  if (Status inside = check_cell(row, column); !inside) return inside;
  if (!string_within_limit(text)) return Status::failure(std::string(kStringTooLongText));
  observe(column, text, key);
  const std::string terminated = ooxml_cell_text(text);
  return written(worksheet_write_string(worksheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                        terminated.c_str(), formats_->format_for(key)));
}

Status XlsxStreamWriter::write_boolean(std::uint64_t row, std::uint64_t column, bool value,
                                       const CellFormatKey& key) {
  if (Status inside = check_cell(row, column); !inside) return inside;
  observe(column, value ? "TRUE" : "FALSE", key);
  return written(worksheet_write_boolean(worksheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                         value ? 1 : 0, formats_->format_for(key)));
}

Status XlsxStreamWriter::write_blank(std::uint64_t row, std::uint64_t column, const CellFormatKey& key) {
  if (Status inside = check_cell(row, column); !inside) return inside;
  lxw_format* format = formats_->format_for(key);
  if (format == nullptr) return Status::ok();  // a blank cell without a format is no cell at all
  return written(
      worksheet_write_blank(worksheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), format));
}

void XlsxStreamWriter::finish_worksheet(bool freeze_header) {
  if (freeze_header) worksheet_freeze_panes(worksheet_, 1, 0);
  if (fit_widths_) widths_.apply(worksheet_);
}

Status XlsxStreamWriter::save() {
  const lxw_error closed = workbook_close(workbook_.release());
  if (closed != LXW_NO_ERROR) return writer_failure(closed);
  return output_ ? output_->commit() : Status::ok();
}

}  // namespace qv::xlsx
