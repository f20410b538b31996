// "xlsx" and "xls" output of the preview export (both produce XLSX content).
//
// When `source_path` is given and, lower-cased, ends with ".xlsx", the source
// workbook is rewritten: the page's sheets go back into the worksheets of the
// same name (cell by cell where they came from, or replacing the cells of a
// sheet the page reshaped), and everything else of the package stays as it
// was; its progress counts only the rows it writes. When there is no such
// source, or when it is gone or no XLSX package at all, a new workbook is
// written instead, with every source row (and for a source that was to be
// rewritten, a note tells what the new workbook does not keep). Both end
// with the end-of-run event.
// A part of the source that the rewrite must read and cannot (a damaged
// worksheet, table or styles part it has to change), or one it would copy
// whose stored data is damaged, fails the export with a text naming the part.
//
// The output appears whole at `destination_path` or not at all (the
// destination may be the source itself). A source that "read_excel" loaded
// and that has changed on disk since is not rewritten: that fails, naming the
// file, before anything is written. Failures are the texts of xlsx_limits.h,
// those of xlsx_texts.h for the rewrite ("Failed to save modified Excel to
// {destination}: {}" among them), or the XLSX writer's error text for a new
// workbook.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/export_notes.h"
#include "core/records.h"
#include "core/result.h"
#include "export/appended_source_rows.h"
#include "export/export_progress.h"

namespace qv {

// `appended`: the source's rows past the page's, read once for the run.
// `notes`, where given, gets what the written file could not keep as the
// page showed it (merged cells a sort moved apart, edits merged cells hide,
// a source that could not be rewritten).
Status export_xlsx(const std::vector<MultiSheetData>& sheets, const std::string& destination_path,
                   const ExportOptions& options, const std::vector<std::uint64_t>& columns_to_include,
                   const std::optional<std::string>& source_path, const AppendedSourceRows& appended,
                   RowProgress& progress, ExportNotes* notes = nullptr);

// The same, reading the source's rows past the page's only for a new
// workbook (a rewrite takes them from the source itself), its progress
// counting the rows written.
Status export_xlsx_reading_rows_as_needed(EventSink& app, const std::vector<MultiSheetData>& sheets,
                                          const std::string& destination_path, const ExportOptions& options,
                                          const std::vector<std::uint64_t>& columns_to_include,
                                          const std::optional<std::string>& source_path, ExportNotes* notes);

// The same, reading the source's rows past the page's first.
Status export_xlsx(const std::vector<MultiSheetData>& sheets, const std::string& destination_path,
                   const ExportOptions& options, const std::vector<std::uint64_t>& columns_to_include,
                   const std::optional<std::string>& source_path, RowProgress& progress,
                   ExportNotes* notes = nullptr);

// True when `source_path` names a workbook to rewrite: it ends with ".xlsx" in any letter case.
bool is_rewritable_source(const std::optional<std::string>& source_path);

}  // namespace qv
