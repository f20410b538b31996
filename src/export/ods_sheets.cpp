#include <cmath>

#include "export/export_row_source.h"
#include "export/odsdbf_sheets.h"
#include "formats/ods_content.h"
#include "formats/ods_package.h"
#include "reading/decimal_number.h"

namespace qv {
namespace {

// Infinity and NaN stay text: a spreadsheet cell holds no such number, so a
// word like "Inf" or "nan" would otherwise be lost.
void add_cell(OdsContentBuilder& content, const std::string& text) {
  const std::optional<double> number = parse_decimal_float(text);
  if (number && std::isfinite(*number)) {
    content.add_number_cell(*number);
  } else {
    content.add_text_cell(text);
  }
}

}  // namespace

Status write_ods_sheets(SheetExportRun& run) {
  OdsContentBuilder content;
  for (const auto& sheet : run.sheets) {
    content.begin_table(sheet.name);
    Status status = for_each_export_row(sheet, run.columns, run.options, run.appended, [&](const ExportRowView& row) {
      run.progress.before_row();
      content.begin_row();
      for (const auto& cell : row.row.cells) add_cell(content, cell);
      content.end_row();
      return Status::ok();
    });
    if (!status) return status;
    content.end_table();
  }
  auto package = ods_package(content.finish());
  if (!package) return package.status();
  return run.out.write(package.value());
}

}  // namespace qv
