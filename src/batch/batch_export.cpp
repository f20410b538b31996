#include "batch/batch_export.h"

#include <sys/stat.h>

#include <utility>

#include "batch/batch_empty_columns.h"
#include "batch/batch_formats.h"
#include "batch/batch_texts.h"
#include "export/export_destination.h"
#include "export/output_file.h"
#include "formats/delimited_text.h"

namespace qv {
namespace {

Status write_format_note(BatchRun& run, const std::string& identifier) {
  return run.out.write(batch_texts::format_note(identifier));
}

// The dispatch table: one line per format.
Status run_format_pass(BatchRun& run, ExportFormat format, const std::string& identifier) {
  switch (format) {
    case ExportFormat::Csv: return write_delimited_batch(run, kCsvDelimiter);
    case ExportFormat::Tsv: return write_delimited_batch(run, kTsvDelimiter);
    case ExportFormat::Txt: return write_delimited_batch(run, kTxtDelimiter);
    case ExportFormat::Json: return write_json_batch(run);
    case ExportFormat::Sql: return write_sql_batch(run);
    case ExportFormat::Xml: return write_xml_batch(run);
    case ExportFormat::Html: return write_html_batch(run);
    case ExportFormat::Markdown: return write_markdown_batch(run);
    case ExportFormat::Rtf: return write_rtf_batch(run);
    case ExportFormat::Vcard: return write_vcard_batch(run);
    case ExportFormat::Dbf: return write_dbf_batch(run);
    case ExportFormat::Xlsx: return write_xlsx_batch(run);
    case ExportFormat::Ods: return write_ods_batch(run);
    case ExportFormat::Parquet: return write_parquet_batch(run);
    case ExportFormat::Feather: return write_feather_batch(run);
    case ExportFormat::Pdf: return write_pdf_batch(run);
    case ExportFormat::Note: return write_format_note(run, identifier);
  }
  return write_format_note(run, identifier);
}

// Refuses a destination that is the same file (device and inode) as a
// source, whatever names lead to each.
Status refuse_source_as_destination(const std::vector<std::string>& sources, const std::string& destination) {
  struct stat written;
  if (stat(destination.c_str(), &written) != 0) return Status::ok();
  for (const std::string& source : sources) {
    struct stat read;
    if (stat(source.c_str(), &read) != 0) continue;
    if (read.st_dev == written.st_dev && read.st_ino == written.st_ino) {
      return Status::failure(batch_texts::destination_is_a_source(destination, source));
    }
  }
  return Status::ok();
}

}  // namespace

Status run_batch_export(BatchExportJob job) {
  if (job.source_paths.empty()) return Status::failure(std::string(batch_texts::kNoSourceFiles));
  if (Status writable = refuse_special_destination(job.destination_path); !writable) return writable;
  if (Status apart = refuse_source_as_destination(job.source_paths, job.destination_path); !apart) return apart;
  if (job.options.skipEmptyColumns) {
    job.columns = scan_columns_with_content(job.source_paths, job.columns, job.encode.reading());
  }

  if (Status folder = ensure_destination_folder(job.destination_path); !folder) return folder;
  // Nothing at the destination changes before the whole output is written.
  // A file with other names, or in a folder that refuses the temporary file
  // while the file itself may be written, keeps its place and takes the
  // output once it is complete.
  auto output = OutputFile::create(job.destination_path, ReplaceMode::InPlaceWhenNeeded);
  if (!output) return output.status();

  const std::string identifier = lower_case_format_identifier(job.format);
  BatchProgress progress(*job.app, job.total_rows);
  BatchRun run{*job.app, job.source_paths, job.columns, job.options, job.cell_styles, progress, output.value(),
               job.encode};
  if (Status written = run_format_pass(run, export_format_for(identifier), identifier); !written) return written;
  // The last flush and close are reported: a full disk must not pass as success.
  return output.value().commit();
}

}  // namespace qv
