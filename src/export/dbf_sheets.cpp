#include <algorithm>
#include <limits>

#include "export/export_row_source.h"
#include "export/odsdbf_sheets.h"
#include "formats/dbf_table.h"
#include "formats/dbf_texts.h"

namespace qv {
namespace {

// Feeds the selected rows of every sheet, sheet after sheet.
Status for_each_run_row(SheetExportRun& run, const ExportRowHandler& handler) {
  for (const auto& sheet : run.sheets) {
    if (Status status = for_each_export_row(sheet, run.columns, run.options, run.appended, handler); !status) {
      return status;
    }
  }
  return Status::ok();
}

}  // namespace

// Two passes over the rows instead of holding them all: the first finds the
// field widths and the record count, which the header states ahead of the
// records; the second writes the records.
Status write_dbf_sheets(SheetExportRun& run) {
  std::vector<std::size_t> widths;
  std::uint64_t record_count = 0;
  Status measured = for_each_run_row(run, [&](const ExportRowView& row) {
    const auto& cells = row.row.cells;
    if (cells.size() > widths.size()) widths.resize(cells.size(), 1);
    for (std::size_t k = 0; k < cells.size(); ++k) {
      widths[k] = std::max(widths[k], std::min(cells[k].size(), kDbfMaxFieldLength));
    }
    ++record_count;
    return Status::ok();
  });
  if (!measured) return measured;
  // No rows: no table, and the caller leaves no file.
  if (record_count == 0) return Status::ok();
  if (record_count > std::numeric_limits<std::uint32_t>::max()) {
    return Status::failure(std::string(dbf_texts::kTooManyRecords));
  }

  const std::vector<DbfField> fields = dbf_column_fields(widths);
  if (Status layout = check_dbf_fields(fields); !layout) return layout;

  run.out.buffer() += dbf_header(fields, static_cast<std::uint32_t>(record_count), dbf_today_utc());
  std::uint64_t written = 0;
  Status records = for_each_run_row(run, [&](const ExportRowView& row) {
    if (++written > record_count) return Status::failure(std::string(dbf_texts::kRowsChanged));
    run.progress.before_row();
    append_dbf_record(run.out.buffer(), fields, row.row.cells);
    return run.out.flush_if_full();
  });
  if (!records) return records;
  if (written != record_count) return Status::failure(std::string(dbf_texts::kRowsChanged));
  run.out.buffer() += kDbfEndOfFile;
  return Status::ok();
}

}  // namespace qv
