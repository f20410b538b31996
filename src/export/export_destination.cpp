/*
 * Shared steps taken before an export writes: lower-casing the format identifier and mapping it to
 * a format, creating the destination's folder, and handing the mode of an existing destination to
 * special_file_refusal.
 */
#include "export/export_destination.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/os_error.h"
#include "core/special_files.h"
#include "export/export_texts.h"

namespace qv {

std::string lower_case_format_identifier(const std::string& format) {
  std::string lowered;
  // The root locale keeps the mapping free of language-specific casing rules, so the result does
  // not depend on the user's settings.
  icu::UnicodeString::fromUTF8(format).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered;
}

ExportFormat export_format_for(std::string_view identifier) {
  if (identifier == "csv") return ExportFormat::Csv;
  if (identifier == "tsv") return ExportFormat::Tsv;
  if (identifier == "txt") return ExportFormat::Txt;
  if (identifier == "json") return ExportFormat::Json;
  if (identifier == "xml") return ExportFormat::Xml;
  if (identifier == "html") return ExportFormat::Html;
  if (identifier == "md" || identifier == "markdown") return ExportFormat::Markdown;
  if (identifier == "rtf") return ExportFormat::Rtf;
  if (identifier == "sql") return ExportFormat::Sql;
  if (identifier == "vcf" || identifier == "vcard") return ExportFormat::Vcard;
  if (identifier == "xlsx" || identifier == "xls") return ExportFormat::Xlsx;
  if (identifier == "ods") return ExportFormat::Ods;
  if (identifier == "dbf") return ExportFormat::Dbf;
  if (identifier == "pdf") return ExportFormat::Pdf;
  if (identifier == "parquet") return ExportFormat::Parquet;
  if (identifier == "feather" || identifier == "arrow") return ExportFormat::Feather;
  // Any identifier not matched above gives Note, including one passed in without lower-casing,
  // such as "CSV".
  return ExportFormat::Note;
}

Status ensure_destination_folder(const std::string& destination_path) {
  const std::filesystem::path parent = std::filesystem::path(destination_path).parent_path();
  // A bare file name has an empty parent, so there is no folder to create.
  if (parent.empty()) return Status::ok();
  std::error_code error;
  (void)std::filesystem::status(parent, error);
  // Any successful status query counts as found, even when the parent is not a folder; only an
  // error from the query leads to creating the folders.
  if (!error) return Status::ok();
  std::filesystem::create_directories(parent, error);
  if (error) return Status::failure(export_texts::failed_to_create_directory(io_error_to_text(error.value())));
  return Status::ok();
}

Status refuse_special_destination(const std::string& destination_path) {
  struct stat info;
  // A destination that stat cannot reach, such as one that does not exist yet, is not refused
  // here.
  if (stat(destination_path.c_str(), &info) != 0) return Status::ok();
  if (auto refusal = special_file_refusal(destination_path, info.st_mode)) return Status::failure(*refusal);
  return Status::ok();
}

}  // namespace qv
