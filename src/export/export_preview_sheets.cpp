/*
 * Drives the preview export: it normalises the format, prepares and checks the destination, then
 * either hands the whole job to the XLSX exporter or reads the source rows past the page once. It
 * then counts each sheet's rows for progress, opens the output and dispatches to the format's
 * writer. Counting comes before the output is created, so the progress total is known up front.
 * The output is committed only after the writer succeeds, and an empty DBF, Parquet or Feather run
 * is left uncommitted so no file appears.
 */
#include "export/export_preview_sheets.h"

#include <algorithm>

#include "export/appended_source_rows.h"
#include "export/columnar_sheets.h"
#include "export/export_destination.h"
#include "export/odsdbf_sheets.h"
#include "export/pdf_sheets.h"
#include "export/export_progress.h"
#include "export/export_row_source.h"
#include "export/export_texts.h"
#include "export/output_file.h"
#include "export/sheet_writers.h"
#include "formats/delimited_text.h"
#include "xlsx/xlsx_export.h"

namespace qv {
namespace {

// Maps each format to its writer; only the note writer receives the identifier. Xlsx would fall to
// the note writer, but export_preview_sheets returns earlier for it.
Status write_sheet_format(SheetExportRun& run, ExportFormat kind, const std::string& format) {
  switch (kind) {
    case ExportFormat::Csv: return write_delimited_sheets(run, kCsvDelimiter);
    case ExportFormat::Tsv: return write_delimited_sheets(run, kTsvDelimiter);
    case ExportFormat::Txt: return write_delimited_sheets(run, kTxtDelimiter);
    case ExportFormat::Json: return write_json_sheets(run);
    case ExportFormat::Xml: return write_xml_sheets(run);
    case ExportFormat::Html: return write_html_sheets(run);
    case ExportFormat::Markdown: return write_markdown_sheets(run);
    case ExportFormat::Rtf: return write_rtf_sheets(run);
    case ExportFormat::Sql: return write_sql_sheets(run);
    case ExportFormat::Vcard: return write_vcard_sheets(run);
    case ExportFormat::Ods: return write_ods_sheets(run);
    case ExportFormat::Dbf: return write_dbf_sheets(run);
    case ExportFormat::Pdf: return write_pdf_sheets(run);
    case ExportFormat::Parquet: return write_parquet_sheets(run);
    case ExportFormat::Feather: return write_feather_sheets(run);
    case ExportFormat::Xlsx:  // written by export_xlsx before any output file is opened
    case ExportFormat::Note: return write_format_note(run, format);
  }
  // Reached only by a value outside the enumerators.
  return Status::ok();
}

}  // namespace

Status export_preview_sheets(EventSink& app, std::vector<MultiSheetData> sheets, std::string destination_path,
                             std::string format, ExportOptions options,
                             std::vector<std::uint64_t> columns_to_include,
                             std::optional<std::string> source_path, ExportNotes* notes) {
  const std::string identifier = lower_case_format_identifier(format);
  const ExportFormat kind = export_format_for(identifier);
  // The folder is created before the sheet and special-file checks, so it can exist even when
  // those checks then fail.
  if (Status folder = ensure_destination_folder(destination_path); !folder) return folder;
  if (sheets.empty()) return Status::failure(std::string(export_texts::kNoSheetsToExport));
  if (Status writable = refuse_special_destination(destination_path); !writable) return writable;

  // Sends its own end-of-run event where it has one.
  if (kind == ExportFormat::Xlsx) {
    return export_xlsx_reading_rows_as_needed(app, sheets, destination_path, options, columns_to_include, source_path,
                                              notes);
  }

  // The source's rows past the page's are read once, for the count and the
  // writing; only the HTML, RTF and PDF writers use their styles.
  const bool styled = kind == ExportFormat::Html || kind == ExportFormat::Rtf || kind == ExportFormat::Pdf;
  // A read failure returns here, before any output file is created.
  auto appended = AppendedSourceRows::read(sheets, source_path, styled);
  if (!appended) return appended.status();
  const AppendedSourceRows& written_rows = appended.value();

  std::vector<std::uint64_t> sheet_rows;
  std::uint64_t total = 0;
  for (const auto& sheet : sheets) {
    auto rows = count_export_rows(sheet, columns_to_include, options, written_rows);
    if (!rows) return rows.status();
    sheet_rows.push_back(rows.value());
    total += rows.value();
  }
  // The progress total is clamped to 32 bits; for example, a total of 5,000,000,000 rows shows as
  // UINT32_MAX.
  RowProgress progress(app, static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX)));

  auto output = OutputFile::create(destination_path);
  if (!output) return output.status();
  SheetExportRun run{sheets, columns_to_include, options, written_rows, sheet_rows, progress, output.value()};
  if (Status written = write_sheet_format(run, kind, identifier); !written) return written;
  // A table file (DBF, Parquet, Feather) of no rows is not written at all: no file appears.
  const bool table_file = kind == ExportFormat::Dbf || kind == ExportFormat::Parquet || kind == ExportFormat::Feather;
  // Because total sums the counts of all sheets, a table file is skipped only when no sheet had a
  // row; other formats commit even when empty.
  if (!(table_file && total == 0)) {
    if (Status committed = output.value().commit(); !committed) return committed;
  }

  // Reached only after a successful commit or after skipping an empty table file.
  progress.finish();
  return Status::ok();
}

}  // namespace qv
