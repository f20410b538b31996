// What both export drivers (the sheet export and the batch export) do the
// same way before they write: lower-case the format identifier, find the
// format it names, and create the destination's folder.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace qv {

// The output formats, one per group of identifiers that write the same content.
enum class ExportFormat {
  Csv, Tsv, Txt, Json, Xml, Html, Markdown, Rtf, Sql, Vcard, Xlsx, Ods, Dbf, Pdf, Parquet, Feather,
  // An identifier that names no format: the one-line note file.
  Note,
};

// Full Unicode lower-case mapping with no trimming, so "CSV" or "Csv" select
// "csv" and " csv" selects nothing.
std::string lower_case_format_identifier(const std::string& format);

// The format of a lower-cased identifier, compared by its exact bytes: "csv",
// "tsv", "txt", "json", "xml", "html", "md"/"markdown", "rtf", "sql",
// "vcf"/"vcard", "xlsx"/"xls", "ods", "dbf", "pdf", "parquet",
// "feather"/"arrow"; anything else is Note.
ExportFormat export_format_for(std::string_view identifier);

// Creates the destination's parent folder with every missing ancestor when it
// cannot be found; a parent that exists (even as a file) is left alone.
// Failure: "Failed to create directory: {}" with the I/O error's text.
Status ensure_destination_folder(const std::string& destination_path);

// Refuses a destination that exists as a named pipe or a socket (followed
// through links), before any row is read: writing it would wait for a reader.
Status refuse_special_destination(const std::string& destination_path);

}  // namespace qv
