// The text-format writers of the preview export. Each writes every sheet of
// the run, in list order, with the rows that the row selection keeps (the
// page's rows, then the source's rows past them), into the run's output.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/event_sink.h"
#include "core/records.h"
#include "core/result.h"
#include "export/appended_source_rows.h"
#include "export/export_progress.h"
#include "export/output_file.h"

namespace qv {

struct SheetExportRun {
  const std::vector<MultiSheetData>& sheets;
  const std::vector<std::uint64_t>& columns;
  const ExportOptions& options;
  const AppendedSourceRows& appended;
  // Selected rows of each sheet (from the count before writing).
  const std::vector<std::uint64_t>& sheet_rows;
  RowProgress& progress;
  OutputFile& out;
};

// "csv", "tsv", "txt": one record per row; with several sheets an empty
// record after each sheet. Per-row progress.
Status write_delimited_sheets(SheetExportRun& run, char delimiter);
// "json": one array of rows, or an object of one array per sheet name.
Status write_json_sheets(SheetExportRun& run);
// "xml": <root> with one <sheet name="..."> of <row>/<cell> elements each.
Status write_xml_sheets(SheetExportRun& run);
// "html": one page, a heading and a table per sheet, cell styles as CSS.
Status write_html_sheets(SheetExportRun& run);
// "md", "markdown": a "## name" heading and a table per sheet. Per-row progress.
Status write_markdown_sheets(SheetExportRun& run);
// "rtf": a bold title and a bordered table per sheet. Per-row progress.
Status write_rtf_sheets(SheetExportRun& run);
// "sql": one INSERT statement per row, an empty line after each sheet.
Status write_sql_sheets(SheetExportRun& run);
// "vcf", "vcard": one card per row that has cells.
Status write_vcard_sheets(SheetExportRun& run);
// Any other identifier: the one line "Data exported in {identifier} format.".
Status write_format_note(SheetExportRun& run, std::string_view identifier);

}  // namespace qv
