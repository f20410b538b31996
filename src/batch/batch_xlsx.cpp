#include <algorithm>
#include <variant>

#include "batch/batch_formats.h"
#include "xlsx/xlsx_cell_format.h"
#include "xlsx/xlsx_stream_writer.h"

namespace qv {
namespace {

using xlsx::CellStyleId;
using xlsx::XlsxStreamWriter;

Status write_typed_cell(XlsxStreamWriter& writer, std::uint64_t row, std::uint64_t column, const CellValue& cell,
                        CellStyleId style) {
  struct Write {
    XlsxStreamWriter& writer;
    std::uint64_t row;
    std::uint64_t column;
    CellStyleId style;
    Status operator()(const CellNull&) const { return writer.write_blank(row, column, style); }
    Status operator()(bool value) const { return writer.write_boolean(row, column, value, style); }
    Status operator()(std::int64_t value) const {
      return writer.write_number(row, column, static_cast<double>(value), style);
    }
    Status operator()(double value) const { return writer.write_number(row, column, value, style); }
    Status operator()(const std::string& text) const { return writer.write_text(row, column, text, style); }
  };
  return std::visit(Write{writer, row, column, style}, cell);
}

}  // namespace

// One worksheet "Sheet1" for all sources: the n-th row written goes to
// worksheet row n, its k-th cell to column k, each cell of its own kind with
// the format of style entry k of style row n. Cells beyond the worksheet or
// texts too long are refused before the workbook is saved.
Status write_xlsx_batch(BatchRun& run) {
  auto created = XlsxStreamWriter::create_on([&run](std::string_view bytes) { return run.out.write(bytes); },
                                             {.fit_widths = run.options.autoSizeColumns});
  if (!created) return created.status();
  XlsxStreamWriter& writer = created.value();
  if (Status added = writer.add_worksheet("Sheet1"); !added) return added;
  std::uint64_t next_output_row = 0;
  auto write_xlsx_cells = [&](std::string_view, const BatchRow& row) {
    const std::vector<nlohmann::json>* styles =
        next_output_row < run.cell_styles.size() ? &run.cell_styles[next_output_row] : nullptr;
    const std::size_t styled = styles != nullptr ? std::min(styles->size(), row.cells.size()) : 0;
    auto style_at = [&](std::size_t k) {
      return k < styled ? writer.style(xlsx::xlsx_format_from_style(&(*styles)[k])) : xlsx::kPlainStyle;
    };
    for (std::size_t k = 0; k < row.filled; ++k) {
      if (Status written = write_typed_cell(writer, next_output_row, k, row.cells[k], style_at(k)); !written) {
        return written;
      }
    }
    // The blanks after the filled cells are cells only where a style gives
    // them a format; the last one still has its place checked, so a row
    // reaching past the worksheet's columns is refused as before.
    for (std::size_t k = row.filled; k < styled; ++k) {
      if (Status written = writer.write_blank(next_output_row, k, style_at(k)); !written) return written;
    }
    if (row.cells.size() > std::max(row.filled, styled)) {
      const std::size_t last = row.cells.size() - 1;
      if (Status written = writer.write_blank(next_output_row, last, style_at(last)); !written) return written;
    }
    ++next_output_row;
    return Status::ok();
  };
  if (Status rows = run_batch_pass_filled(run, write_xlsx_cells); !rows) return rows;
  if (Status finished = writer.finish_worksheet(run.options.freezeHeader); !finished) return finished;
  return writer.save();
}

}  // namespace qv
