#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "batch/batch_formats.h"
#include "batch/batch_texts.h"
#include "formats/pdf_fonts.h"
#include "formats/pdf_table_document.h"
#include "formats/pdf_texts.h"
#include "formats/spool_buffer.h"
#include "reading/field_conversions.h"
#include "reading/workbook_cell.h"

namespace qv {
namespace {

// What the spooled rows of all groups may hold in memory together before
// they go on into a temporary file; a group holds at least kSmallestGroupBytes.
constexpr std::size_t kRowMemoryBudget = std::size_t{32} << 20;
constexpr std::size_t kSmallestGroupBytes = std::size_t{16} << 10;

void append_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t u32_at(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// The accepted rows of one sheet name, and what its table needs to know
// before its first row is drawn. A row is spooled as its filled count, its
// cell count, then each filled cell's length and text; the blanks after
// them are empty texts.
struct PdfRowGroup {
  std::string sheet_name;
  std::size_t columns = 0;       // cells of its first row
  std::vector<double> weights;   // per column: the longest text in bytes
  std::uint64_t rows = 0;
  SpoolBuffer spooled;
};

// The accepted rows of every source, grouped by sheet name (compared byte
// for byte) in the order each name was first met.
struct PdfRowCollection {
  std::unordered_map<std::string, std::size_t> group_of_sheet;
  std::vector<PdfRowGroup> groups;
  TemporaryFile file;
  std::string record;
  std::string text;

  Status add(std::string_view sheet_name, const BatchRow& row) {
    auto [found, added] = group_of_sheet.try_emplace(std::string(sheet_name), groups.size());
    if (added) {
      groups.emplace_back();
      PdfRowGroup& group = groups.back();
      group.sheet_name = std::string(sheet_name);
      group.columns = row.cells.size();
      group.weights.assign(std::max<std::size_t>(1, group.columns), 0.0);
    }
    PdfRowGroup& group = groups[found->second];
    // Every row of a table has as many cells as its first row; a table of
    // more columns than a PDF table may have is refused before anything is
    // laid out.
    const std::size_t columns = std::max<std::size_t>(1, group.columns);
    if (row.cells.size() != columns) return Status::failure(batch_texts::invalid_pdf_table_row(columns, row.cells.size()));
    if (columns > kPdfMostColumns) {
      return Status::failure(pdf_texts::too_many_columns(sheet_name, columns, kPdfMostColumns));
    }
    record.clear();
    append_u32(record, static_cast<std::uint32_t>(row.filled));
    append_u32(record, static_cast<std::uint32_t>(row.cells.size()));
    for (std::size_t i = 0; i < row.filled; ++i) {
      assign_json_value_text(row.cells[i], text);
      group.weights[i] = std::max(group.weights[i], static_cast<double>(text.size()));
      append_u32(record, static_cast<std::uint32_t>(text.size()));
      record += text;
    }
    ++group.rows;
    const std::size_t limit = std::max(kSmallestGroupBytes, kRowMemoryBudget / groups.size());
    return group.spooled.append(record, file, limit);
  }
};

// Draws the group's rows as they come back from its spool, read from its
// start for each band of columns.
Status draw_group(PdfTableDocumentWriter& writer, const PdfRowGroup& group, const TemporaryFile& file) {
  std::vector<PdfCell> cells;
  return writer.write_section(pdf_texts::sheet_heading(group.sheet_name), group.weights,
                              [&](const PdfRowVisitor& visit) -> Status {
    SpoolReader reader(group.spooled, file, 0);
    for (std::uint64_t r = 0; r < group.rows; ++r) {
      auto counts = reader.take(8);
      if (!counts) return counts.status();
      const std::uint32_t filled = u32_at(counts.value());
      const std::uint32_t size = u32_at(counts.value().substr(4));
      cells.resize(size);
      for (std::uint32_t i = 0; i < size; ++i) {
        if (i >= filled) {
          cells[i].text.clear();
          continue;
        }
        auto length = reader.take(4);
        if (!length) return length.status();
        auto text = reader.take(u32_at(length.value()));
        if (!text) return text.status();
        cells[i].text.assign(text.value());
      }
      if (Status drawn = visit(cells); !drawn) return drawn;
    }
    return Status::ok();
  });
}

}  // namespace

// A4 portrait, margins of 10 mm, the heading "Sheet: {name}" and a table
// per sheet name, each followed by a page break; a table too wide for the
// page is set in bands of columns, each on pages of its own. The sources are read once:
// the rows of each sheet name go into a spool, which holds them in a
// temporary file past its share of memory, while the column weights and the
// widest first row are found; then the pages are drawn from the spools and
// handed to the output one by one, so memory does not grow with the rows.
Status write_pdf_batch(BatchRun& run) {
  PdfRowCollection collection;
  auto collect_pdf_rows = [&](std::string_view sheet_name, const BatchRow& row) {
    return collection.add(sheet_name, row);
  };
  BatchPassForm texts_form;
  texts_form.read.text_field = csv_field_to_json_string;
  texts_form.read.workbook_cell = workbook_cell_to_json_string;
  if (Status rows = run_batch_pass_filled(run, collect_pdf_rows, texts_form); !rows) return rows;

  // The font size of the whole document follows the widest first row.
  std::size_t max_columns = 1;
  for (const PdfRowGroup& group : collection.groups) max_columns = std::max(max_columns, group.columns);

  auto fonts = load_roboto_family();
  if (!fonts) return fonts.status();
  PdfDocumentSettings settings;
  settings.title = std::string(pdf_texts::kDocumentTitle);
  settings.font_size = pdf_base_font_size(max_columns);
  settings.cell_padding_mm = 0;
  settings.page_break_after_each_section = true;
  PdfTableDocumentWriter writer(settings, fonts.value(), [&](std::string_view bytes) {
    run.out.buffer().append(bytes);
    return run.out.flush_if_full();
  });
  for (const PdfRowGroup& group : collection.groups) {
    if (Status drawn = draw_group(writer, group, collection.file); !drawn) return drawn;
  }
  return writer.finish();
}

}  // namespace qv
