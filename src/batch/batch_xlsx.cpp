#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "batch/batch_encoded_pass.h"
#include "batch/batch_formats.h"
#include "xlsx/new_workbook/xlsx_cell_format.h"
#include "xlsx/xlsx_limits.h"
#include "xlsx/new_workbook/xlsx_stream_writer.h"
#include "xlsx/new_workbook/xlsx_worksheet_xml.h"

namespace qv {
namespace {

using xlsx::CellKind;
using xlsx::CellRecord;
using xlsx::CellStyleId;
using xlsx::WorksheetRows;
using xlsx::XlsxStreamWriter;

// A cell's format as the encoding threads use it: its id in the workbook's
// styles and the width of a character in its font.
struct CellFormat {
  CellStyleId id = xlsx::kPlainStyle;
  float width_scale = 0;
};

// The refusal of the first cell of a row (at worksheet row `row`) that the
// worksheet cannot hold, as writing its cells from left to right meets it.
Status check_row_limits(std::uint64_t row, const BlockRow& cells) {
  const std::size_t width = cells.width;
  if (width == 0) return Status::ok();
  if (row >= xlsx::kMaxRows) return Status::failure(std::string(xlsx::kCellOutsideLimitsText));
  const std::size_t checked = std::min<std::size_t>(cells.filled, xlsx::kMaxColumns);
  for (std::size_t k = 0; k < checked; ++k) {
    const auto* text = std::get_if<std::string>(&cells.cells[k]);
    if (text != nullptr && !xlsx::string_within_limit(*text)) {
      return Status::failure(std::string(xlsx::kStringTooLongText));
    }
  }
  if (width > xlsx::kMaxColumns) return Status::failure(std::string(xlsx::kCellOutsideLimitsText));
  return Status::ok();
}

// A block's rows as worksheet XML, with what the worksheet's head needs.
struct RowsXml : BatchBlockProduct {
  WorksheetRows rows;
  xlsx::CellsSpan span;
  std::vector<double> widest;
};

// The records of one row's cells at worksheet row `row`, as the workbook
// writer stores them: numbers and booleans as values, an empty text or a
// null as a blank, and a blank only where a format makes it a cell.
void add_row_records(RowsXml& out, std::uint32_t row, const BlockRow& cells, const std::vector<CellFormat>* formats,
                     const CellFormat& plain) {
  WorksheetRows& rows = out.rows;
  const std::size_t styled = formats != nullptr ? formats->size() : 0;
  const std::size_t first_cell = rows.cells.size();
  auto add = [&](std::size_t k, CellKind kind) -> CellRecord& {
    const CellFormat& format = k < styled ? (*formats)[k] : plain;
    CellRecord& record = rows.cells.emplace_back();
    record.number = 0;
    record.style = format.id;
    record.column = static_cast<std::uint16_t>(k);
    record.kind = kind;
    record.width_scale = format.width_scale;
    out.span.include(row, static_cast<std::uint16_t>(k));
    return record;
  };
  auto add_blank = [&](std::size_t k) {
    if (k < styled && (*formats)[k].id != xlsx::kPlainStyle) add(k, CellKind::Blank);
  };
  for (std::size_t k = 0; k < cells.filled; ++k) {
    const CellValue& value = cells.cells[k];
    if (const auto* text = std::get_if<std::string>(&value)) {
      if (text->empty()) {
        add_blank(k);
        continue;
      }
      CellRecord& record = add(k, CellKind::Text);
      record.text.at = static_cast<std::uint32_t>(rows.texts.size());
      record.text.size = static_cast<std::uint32_t>(text->size());
      rows.texts.append(*text);
    } else if (const auto* number = std::get_if<double>(&value)) {
      add(k, CellKind::Number).number = *number;
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
      add(k, CellKind::Number).number = static_cast<double>(*integer);
    } else if (const auto* boolean = std::get_if<bool>(&value)) {
      add(k, CellKind::Boolean).number = *boolean ? 1 : 0;
    } else {
      add_blank(k);
    }
  }
  // The blanks after the filled cells are cells only where a style gives
  // them a format.
  for (std::size_t k = cells.filled; k < std::min(styled, cells.width); ++k) add_blank(k);
  if (rows.cells.size() > first_cell) rows.rows.push_back(WorksheetRows::Row{row, static_cast<std::uint32_t>(first_cell)});
}

}  // namespace

// One worksheet "Sheet1" for all sources: the n-th row written goes to
// worksheet row n, its k-th cell to column k, each cell of its own kind with
// the format of style entry k of style row n. Cells beyond the worksheet or
// texts too long are refused before the workbook is saved.
//
// The rows are checked and their formats made on the calling thread, in
// order (so the workbook's styles are numbered as the rows first use them);
// the encoding threads turn blocks of rows into worksheet XML, which the
// writer deflates on its workers in pieces of a fixed size.
Status write_xlsx_batch(BatchRun& run) {
  auto created = XlsxStreamWriter::create_on([&run](std::string_view bytes) { return run.out.write(bytes); },
                                             {.fit_widths = run.options.autoSizeColumns,
                                              .workers = batch_deflate_workers(run.encode)});
  if (!created) return created.status();
  XlsxStreamWriter& writer = created.value();
  if (Status added = writer.add_worksheet("Sheet1"); !added) return added;

  const CellFormat plain{xlsx::kPlainStyle, writer.width_scale(xlsx::kPlainStyle)};
  // The formats of the style grid's entries, by written row; an entry is
  // filled before its row goes to an encoding thread and not changed after.
  std::vector<std::vector<CellFormat>> grid_formats(run.cell_styles.size());
  std::uint64_t next_output_row = 0;

  BatchBlockFormat sheet_rows;
  sheet_rows.check = [&](const BlockRow& row) {
    const std::uint64_t r = next_output_row++;
    if (Status within = check_row_limits(r, row); !within) return within;
    if (r < run.cell_styles.size()) {
      const std::vector<nlohmann::json>& styles = run.cell_styles[r];
      std::vector<CellFormat>& formats = grid_formats[r];
      const std::size_t styled = std::min(styles.size(), row.width);
      for (std::size_t k = 0; k < styled; ++k) {
        const CellStyleId id = writer.style(xlsx::xlsx_format_from_style(&styles[k]));
        formats.push_back(CellFormat{id, writer.width_scale(id)});
      }
    }
    return Status::ok();
  };
  const bool fit_widths = run.options.autoSizeColumns;
  sheet_rows.encode = [&grid_formats, &plain, fit_widths](const BatchBlock& block, BatchBlockOutput& out) {
    if (!out.product) out.product = std::make_unique<RowsXml>();
    auto& rows_xml = static_cast<RowsXml&>(*out.product);
    rows_xml.rows.clear();
    rows_xml.span = xlsx::CellsSpan();
    rows_xml.widest.clear();
    for (std::size_t k = 0; k < block.size(); ++k) {
      const std::uint64_t r = block.first_row() + k;
      add_row_records(rows_xml, static_cast<std::uint32_t>(r), block[k], r < grid_formats.size() ? &grid_formats[r] : nullptr,
                      plain);
    }
    xlsx::append_rows_xml(rows_xml.rows, out.bytes, fit_widths ? &rows_xml.widest : nullptr);
  };
  sheet_rows.take = [&writer](BatchBlockOutput& out) {
    auto& rows_xml = static_cast<RowsXml&>(*out.product);
    return writer.write_rows_xml(out.bytes, rows_xml.span, rows_xml.widest);
  };
  if (Status rows = run_batch_pass_blocks(run, sheet_rows); !rows) return rows;
  if (Status finished = writer.finish_worksheet(run.options.freezeHeader); !finished) return finished;
  return writer.save();
}

}  // namespace qv
