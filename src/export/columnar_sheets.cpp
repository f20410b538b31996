#include "export/columnar_sheets.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "export/export_row_source.h"
#include "formats/arrow_ipc_file.h"
#include "formats/arrow_table.h"
#include "formats/parquet_file.h"

namespace qv {
namespace {

// The selected rows of all sheets as text columns by cell position; a column
// that first appears in a later row is filled with empty texts above it, and
// rows shorter than the widest get empty texts at the end.
Result<ArrowTable> collect_text_table(SheetExportRun& run) {
  std::uint64_t expected_rows = 0;
  for (std::uint64_t rows : run.sheet_rows) expected_rows += rows;
  std::vector<std::vector<std::string>> columns;
  std::uint64_t row_count = 0;
  for (const MultiSheetData& sheet : run.sheets) {
    Status status = for_each_export_row(sheet, run.columns, run.options, run.appended, [&](const ExportRowView& view) {
      const std::vector<std::string>& cells = view.row.cells;
      while (columns.size() < cells.size()) {
        columns.emplace_back(row_count, std::string());
        columns.back().reserve(expected_rows);
      }
      for (std::size_t i = 0; i < columns.size(); ++i) {
        columns[i].push_back(i < cells.size() ? cells[i] : std::string());
      }
      ++row_count;
      return Status::ok();
    });
    if (!status) return status;
  }

  // Columns in text order of their names: col0, col1, col10, ..., col2, ...
  std::vector<std::string> names(columns.size());
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = "col" + std::to_string(i);
  std::vector<std::size_t> order(columns.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });

  ArrowTable table;
  table.row_count = row_count;
  for (std::size_t position : order) {
    ArrowColumn column;
    column.name = names[position];
    column.type = ArrowType::Utf8;
    column.texts = std::move(columns[position]);
    table.columns.push_back(std::move(column));
  }
  return table;
}

using ColumnarEncoder = Status (*)(std::string& out, const ArrowTable& table);

Status write_columnar(SheetExportRun& run, ColumnarEncoder encode) {
  auto table = collect_text_table(run);
  if (!table) return table.status();
  if (table.value().row_count == 0) return Status::ok();
  emit_export_progress(run.progress.app(), run.progress.total(), run.progress.advance(table.value().row_count));
  if (Status encoded = encode(run.out.buffer(), table.value()); !encoded) return encoded;
  return run.out.flush();
}

}  // namespace

Status write_parquet_sheets(SheetExportRun& run) { return write_columnar(run, append_parquet_file); }

Status write_feather_sheets(SheetExportRun& run) { return write_columnar(run, append_arrow_ipc_file); }

}  // namespace qv
