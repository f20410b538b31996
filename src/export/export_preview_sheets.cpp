#include "export/export_preview_sheets.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/os_error.h"
#include "export/appended_source_rows.h"
#include "export/columnar_sheets.h"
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

// Full Unicode lower-case mapping, so "CSV" or "Csv" select "csv".
std::string lower_case_identifier(const std::string& format) {
  std::string lowered;
  icu::UnicodeString::fromUTF8(format).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered;
}

// Creates the destination's folder with its missing ancestors.
Status ensure_destination_folder(const std::string& destination_path) {
  const std::filesystem::path parent = std::filesystem::path(destination_path).parent_path();
  if (parent.empty()) return Status::ok();
  std::error_code error;
  (void)std::filesystem::status(parent, error);
  if (!error) return Status::ok();
  std::filesystem::create_directories(parent, error);
  if (error) return Status::failure(export_texts::failed_to_create_directory(io_error_to_text(error.value())));
  return Status::ok();
}

// The formats written into one buffered output file.
enum class SheetFormat { Csv, Tsv, Txt, Json, Xml, Html, Markdown, Rtf, Sql, Vcard, Ods, Dbf, Pdf, Parquet, Feather, Note };

SheetFormat sheet_format_for(const std::string& format) {
  if (format == "csv") return SheetFormat::Csv;
  if (format == "tsv") return SheetFormat::Tsv;
  if (format == "txt") return SheetFormat::Txt;
  if (format == "json") return SheetFormat::Json;
  if (format == "xml") return SheetFormat::Xml;
  if (format == "html") return SheetFormat::Html;
  if (format == "md" || format == "markdown") return SheetFormat::Markdown;
  if (format == "rtf") return SheetFormat::Rtf;
  if (format == "sql") return SheetFormat::Sql;
  if (format == "vcf" || format == "vcard") return SheetFormat::Vcard;
  if (format == "ods") return SheetFormat::Ods;
  if (format == "dbf") return SheetFormat::Dbf;
  if (format == "pdf") return SheetFormat::Pdf;
  if (format == "parquet") return SheetFormat::Parquet;
  if (format == "feather" || format == "arrow") return SheetFormat::Feather;
  return SheetFormat::Note;
}

Status write_sheet_format(SheetExportRun& run, SheetFormat kind, const std::string& format) {
  switch (kind) {
    case SheetFormat::Csv: return write_delimited_sheets(run, kCsvDelimiter);
    case SheetFormat::Tsv: return write_delimited_sheets(run, kTsvDelimiter);
    case SheetFormat::Txt: return write_delimited_sheets(run, kTxtDelimiter);
    case SheetFormat::Json: return write_json_sheets(run);
    case SheetFormat::Xml: return write_xml_sheets(run);
    case SheetFormat::Html: return write_html_sheets(run);
    case SheetFormat::Markdown: return write_markdown_sheets(run);
    case SheetFormat::Rtf: return write_rtf_sheets(run);
    case SheetFormat::Sql: return write_sql_sheets(run);
    case SheetFormat::Vcard: return write_vcard_sheets(run);
    case SheetFormat::Ods: return write_ods_sheets(run);
    case SheetFormat::Dbf: return write_dbf_sheets(run);
    case SheetFormat::Pdf: return write_pdf_sheets(run);
    case SheetFormat::Parquet: return write_parquet_sheets(run);
    case SheetFormat::Feather: return write_feather_sheets(run);
    case SheetFormat::Note: return write_format_note(run, format);
  }
  return Status::ok();
}

}  // namespace

Status export_preview_sheets(EventSink& app, std::vector<MultiSheetData> sheets, std::string destination_path,
                             std::string format, ExportOptions options,
                             std::vector<std::uint64_t> columns_to_include,
                             std::optional<std::string> source_path) {
  const std::string identifier = lower_case_identifier(format);
  if (Status folder = ensure_destination_folder(destination_path); !folder) return folder;
  if (sheets.empty()) return Status::failure(std::string(export_texts::kNoSheetsToExport));

  // The count reads the source's further rows without styles.
  const AppendedSourceRows counted_rows = AppendedSourceRows::for_counting(source_path, options);
  std::vector<std::uint64_t> sheet_rows;
  std::uint64_t total = 0;
  for (const auto& sheet : sheets) {
    auto rows = count_export_rows(sheet, columns_to_include, options, counted_rows);
    if (!rows) return rows.status();
    sheet_rows.push_back(rows.value());
    total += rows.value();
  }
  RowProgress progress(app, static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX)));

  if (identifier == "xlsx" || identifier == "xls") {
    // Sends its own end-of-run event where it has one.
    return export_xlsx(sheets, destination_path, options, columns_to_include, source_path, progress);
  }

  const SheetFormat kind = sheet_format_for(identifier);
  // Only HTML, RTF and PDF read the styles of the source's further rows.
  const bool styled = kind == SheetFormat::Html || kind == SheetFormat::Rtf || kind == SheetFormat::Pdf;
  const AppendedSourceRows written_rows(source_path, styled);

  auto output = OutputFile::create(destination_path);
  if (!output) return output.status();
  SheetExportRun run{sheets, columns_to_include, options, written_rows, sheet_rows, progress, output.value()};
  if (Status written = write_sheet_format(run, kind, identifier); !written) return written;
  // A table file (DBF, Parquet, Feather) of no rows is not written at all: no file appears.
  const bool table_file = kind == SheetFormat::Dbf || kind == SheetFormat::Parquet || kind == SheetFormat::Feather;
  if (!(table_file && total == 0)) {
    if (Status committed = output.value().commit(); !committed) return committed;
  }

  progress.finish();
  return Status::ok();
}

}  // namespace qv
