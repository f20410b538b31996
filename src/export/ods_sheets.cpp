#include <algorithm>
#include <cmath>

#include "export/export_row_source.h"
#include "export/odsdbf_sheets.h"
#include "formats/ods_content.h"
#include "formats/ods_package.h"
#include "reading/decimal_number.h"

namespace qv {
namespace {

// content.xml goes into the package in pieces of about this size.
constexpr std::size_t kContentPiece = 1 << 16;

// Infinity and NaN stay text: a spreadsheet cell holds no such number, so a
// word like "Inf" or "nan" would otherwise be lost.
void add_cell(OdsContentWriter& content, const std::string& text) {
  const std::optional<double> number = parse_decimal_float(text);
  if (number && std::isfinite(*number)) {
    content.add_number_cell(*number);
  } else {
    content.add_text_cell(text);
  }
}

// The columns a table declares: the chosen columns, else the widest of the
// page's rows. Rows read again from the source may be wider; readers take
// their cells all the same.
std::size_t declared_columns(const MultiSheetData& sheet, const std::vector<std::uint64_t>& columns) {
  if (!columns.empty()) return columns.size();
  std::size_t widest = 0;
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) widest = std::max(widest, sheet.rows[r].size());
  return widest;
}

}  // namespace

// The package is streamed into the output: each piece of content.xml is
// compressed as soon as it is written, so memory stays bounded however many
// rows the sheets have.
Status write_ods_sheets(SheetExportRun& run) {
  OdsPackageWriter package([&](std::string_view bytes) { return run.out.write(bytes); });
  if (Status begun = package.begin(); !begun) return begun;
  std::string xml;
  xml.reserve(2 * kContentPiece);
  auto drain = [&](bool all) {
    if (!all && xml.size() < kContentPiece) return Status::ok();
    Status status = package.write_content(xml);
    xml.clear();
    return status;
  };
  OdsContentWriter content(xml);
  for (const auto& sheet : run.sheets) {
    content.begin_table(sheet.name, declared_columns(sheet, run.columns));
    Status status = for_each_export_row(sheet, run.columns, run.options, run.appended, [&](const ExportRowView& row) {
      run.progress.before_row();
      content.begin_row();
      for (const auto& cell : row.row.cells) add_cell(content, cell);
      content.end_row();
      return drain(false);
    });
    if (!status) return status;
    content.end_table();
  }
  content.finish();
  if (Status drained = drain(true); !drained) return drained;
  return package.finish();
}

}  // namespace qv
