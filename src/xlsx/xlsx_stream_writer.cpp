#include "xlsx/xlsx_stream_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/os_error.h"
#include "reading/xlsx/zip_package.h"
#include "xlsx/xlsx_cell_hand_off.h"
#include "xlsx/xlsx_cell_text.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/xlsx_number_text.h"
#include "xlsx/xlsx_texts.h"
#include "xlsx/xlsx_writer_failures.h"

namespace qv::xlsx {

namespace {

constexpr double kDefaultFontSize = 11;

// Library failures that come from a failed call of the operating system
// (creating the file or a temporary file, writing the zip): errno still
// holds the cause when the library returns.
bool is_os_failure(lxw_error error) {
  return error == LXW_ERROR_CREATING_XLSX_FILE || error == LXW_ERROR_CREATING_TMPFILE ||
         error == LXW_ERROR_ZIP_FILE_OPERATION;
}

// On closing, the library copies each worksheet's rows into one more
// temporary file, again without checking the writes, and zips what it reads
// back. So every worksheet part of the written file is read in full: it must
// hold at least the rows written before closing and end with the closing tag.
// The part is inflated by the package reader (ISA-L, with the part's CRC and
// length checked), and a part whose stated size is already too small fails
// without being inflated.
Status check_worksheet_parts(const std::string& path, const std::vector<std::uint64_t>& rows_bytes) {
  // A device written in place cannot be read back.
  struct stat written;
  if (stat(path.c_str(), &written) == 0 && !S_ISREG(written.st_mode)) return Status::ok();
  auto package = ZipPackage::open(path);
  if (!package) return os_failure(EIO);
  constexpr std::string_view kClosingTag = "</worksheet>";
  const Status cut_short = Status::failure(std::string(kTemporaryFilesShortText));
  std::vector<char> buffer(1 << 20);
  for (std::size_t i = 0; i < rows_bytes.size(); ++i) {
    const std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    auto part = package.value()->open_part(name, UINT64_MAX);
    if (!part) return os_failure(EIO);
    ZipPartStream& stream = *part.value();
    if (stream.stated_size() < rows_bytes[i] + kClosingTag.size()) return cut_short;
    std::uint64_t total = 0;
    std::string tail;
    for (;;) {
      auto got = stream.read(buffer.data(), buffer.size());
      if (!got) return os_failure(EIO);
      if (got.value() == 0) break;
      total += got.value();
      const std::size_t keep = std::min(got.value(), kClosingTag.size());
      if (keep == kClosingTag.size()) tail.clear();
      tail.append(buffer.data() + got.value() - keep, keep);
      if (tail.size() > kClosingTag.size()) tail.erase(0, tail.size() - kClosingTag.size());
    }
    if (total < rows_bytes[i] || !tail.ends_with(kClosingTag)) return cut_short;
  }
  return Status::ok();
}

lxw_workbook* new_streaming_workbook(const std::string& file_path) {
  // Rows always arrive in order, so the library can stream each row to disk
  // instead of holding the whole workbook in memory.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  return workbook_new_opt(file_path.c_str(), &options);
}

}  // namespace

XlsxStreamWriter::XlsxStreamWriter(std::optional<AtomicFile> output, lxw_workbook* workbook, bool fit_widths)
    : output_(std::move(output)),
      workbook_(workbook),
      formats_(std::make_unique<CellFormatCache>(workbook)),
      fit_widths_(fit_widths),
      hand_off_(std::make_unique<XlsxCellHandOff>()) {}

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

Status XlsxStreamWriter::check_cell(std::uint64_t row, std::uint64_t column) {
  if (!cell_within_limits(row, column)) return refused(kCellOutsideLimitsText);
  return Status::ok();
}

Status XlsxStreamWriter::refused(std::string_view text) {
  // A failure of the cells queued before this one came first.
  if (Status earlier = hand_off_->drain(); !earlier) return earlier;
  return Status::failure(std::string(text));
}

void XlsxStreamWriter::observe(std::uint64_t column, std::string_view shown, const CellFormatKey& key) {
  if (!fit_widths_) return;
  widths_.observe(static_cast<std::uint16_t>(column), shown, key.font_size.value_or(kDefaultFontSize), key.bold);
}

Status XlsxStreamWriter::write_number(std::uint64_t row, std::uint64_t column, double value,
                                      const CellFormatKey& key) {
  if (Status inside = check_cell(row, column); !inside) return inside;
  // The General format shows at most 11 characters of a number (all of them one cell wide).
  if (fit_widths_) {
    const auto shown = static_cast<double>(std::min<std::size_t>(number_display_length(value), 11));
    widths_.observe_width(static_cast<std::uint16_t>(column), shown, key.font_size.value_or(kDefaultFontSize),
                          key.bold);
  }
  return hand_off_->queue_number(worksheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), value,
                                 formats_->format_for(key));
}

Status XlsxStreamWriter::write_text(std::uint64_t row, std::uint64_t column, const std::string& text,
                                    const CellFormatKey& key) {
  if (text.empty()) return write_blank(row, column, key);
  if (Status inside = check_cell(row, column); !inside) return inside;
  if (!string_within_limit(text)) return refused(kStringTooLongText);
  observe(column, text, key);
  // Most texts are stored as they stand: only those with something to escape are escaped first.
  const auto row_at = static_cast<lxw_row_t>(row);
  const auto column_at = static_cast<lxw_col_t>(column);
  lxw_format* format = formats_->format_for(key);
  if (!ooxml_cell_text_changes(text)) return hand_off_->queue_text(worksheet_, row_at, column_at, text, format);
  return hand_off_->queue_text(worksheet_, row_at, column_at, ooxml_cell_text(text), format);
}

Status XlsxStreamWriter::write_boolean(std::uint64_t row, std::uint64_t column, bool value,
                                       const CellFormatKey& key) {
  if (Status inside = check_cell(row, column); !inside) return inside;
  observe(column, value ? "TRUE" : "FALSE", key);
  return hand_off_->queue_boolean(worksheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), value,
                                  formats_->format_for(key));
}

Status XlsxStreamWriter::write_blank(std::uint64_t row, std::uint64_t column, const CellFormatKey& key) {
  if (Status inside = check_cell(row, column); !inside) return inside;
  lxw_format* format = formats_->format_for(key);
  if (format == nullptr) return Status::ok();  // a blank cell without a format is no cell at all
  return hand_off_->queue_blank(worksheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), format);
}

void XlsxStreamWriter::finish_worksheet(bool freeze_header) {
  // Only once its cells are all written is the worksheet the caller's again;
  // a failure among them stays in the hand-off for the next write or save().
  (void)hand_off_->drain();
  if (freeze_header) worksheet_freeze_panes(worksheet_, 1, 0);
  if (fit_widths_) widths_.apply(worksheet_);
}

Status XlsxStreamWriter::save() {
  if (Status queued = hand_off_->drain(); !queued) return queued;
  hand_off_.reset();  // from here on only this thread touches the workbook
  // The rows still buffered go to the temporary files now, where a failure
  // can be seen; what each file holds then is the least its part must hold.
  std::vector<std::uint64_t> rows_bytes;
  lxw_worksheet* worksheet = nullptr;
  LXW_FOREACH_WORKSHEET(worksheet, workbook_.get()) {
    FILE* rows = worksheet->optimize_tmpfile;
    if (rows != nullptr && std::fflush(rows) != 0) return os_failure(errno);
    if (Status kept = rows_file_status(worksheet); !kept) return kept;
    const off_t size = rows != nullptr ? ftello(rows) : 0;
    rows_bytes.push_back(size > 0 ? static_cast<std::uint64_t>(size) : 0);
  }
  const std::string written_path = workbook_->filename;
  errno = 0;
  const lxw_error closed = workbook_close(workbook_.release());
  const int close_error = errno;
  if (closed != LXW_NO_ERROR) return is_os_failure(closed) ? os_failure(close_error) : writer_failure(closed);
  if (Status whole = check_worksheet_parts(written_path, rows_bytes); !whole) return whole;
  return output_ ? output_->commit() : Status::ok();
}

}  // namespace qv::xlsx
