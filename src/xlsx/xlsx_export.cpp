#include "xlsx/xlsx_export.h"

#include <filesystem>

#include "export/appended_source_rows.h"
#include "export/export_row_source.h"
#include "reading/loaded_sources.h"
#include "xlsx/new_workbook/xlsx_new_workbook.h"
#include "xlsx/rewrite/xlsx_rewrite.h"
#include "xlsx/xlsx_texts.h"

namespace qv {

bool is_rewritable_source(const std::optional<std::string>& source_path) {
  if (!source_path || source_path->size() < 5) return false;
  std::string suffix = source_path->substr(source_path->size() - 5);
  for (char& c : suffix) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return suffix == ".xlsx";
}

namespace {

// The rewrite of the source, where it is a workbook to rewrite: its answer,
// or none when a new workbook is to be written (no such source, or one
// that is gone or no XLSX package at all).
std::optional<Status> rewrite_source(const std::vector<MultiSheetData>& sheets, const std::string& destination_path,
                                     const ExportOptions& options, const std::vector<std::uint64_t>& columns_to_include,
                                     const std::optional<std::string>& source_path, EventSink& app,
                                     ExportNotes* notes) {
  if (!is_rewritable_source(source_path)) return std::nullopt;
  // The rewrite takes everything the page did not send from the source: a
  // source changed since loading would mix another file's cells with the
  // page's. A source that is gone gets a new workbook.
  if (Status same = check_present_source_unchanged(*source_path); !same) return same;
  const xlsx::RewriteOutcome outcome =
      xlsx::rewrite_source_workbook(sheets, columns_to_include, *source_path, destination_path, options, app);
  switch (outcome.kind) {
    case xlsx::RewriteOutcome::Kind::Written:
      if (notes) notes->insert(notes->end(), outcome.notes.begin(), outcome.notes.end());
      return outcome.status;
    case xlsx::RewriteOutcome::Kind::Failed: return outcome.status;
    // A new workbook is written instead, and the user is told what it does
    // not keep.
    case xlsx::RewriteOutcome::Kind::SourceUnreadable: {
      std::error_code unknown;
      const bool gone = !std::filesystem::exists(*source_path, unknown) && !unknown;
      if (notes) notes->push_back(xlsx::source_not_rewritten_text(*source_path, gone));
      break;
    }
  }
  return std::nullopt;
}

Status write_new_workbook(const std::vector<MultiSheetData>& sheets, const std::string& destination_path,
                          const ExportOptions& options, const std::vector<std::uint64_t>& columns_to_include,
                          const AppendedSourceRows& appended, RowProgress& progress) {
  Status written = xlsx::write_new_workbook(sheets, columns_to_include, destination_path, options, appended, progress);
  if (written) progress.finish();
  return written;
}

}  // namespace

Status export_xlsx(const std::vector<MultiSheetData>& sheets, const std::string& destination_path,
                   const ExportOptions& options, const std::vector<std::uint64_t>& columns_to_include,
                   const std::optional<std::string>& source_path, const AppendedSourceRows& appended,
                   RowProgress& progress, ExportNotes* notes) {
  if (auto rewritten = rewrite_source(sheets, destination_path, options, columns_to_include, source_path,
                                      progress.app(), notes)) {
    return *rewritten;
  }
  // The rows past the page's were read before; the new workbook keeps them.
  return write_new_workbook(sheets, destination_path, options, columns_to_include, appended, progress);
}

Status export_xlsx_reading_rows_as_needed(EventSink& app, const std::vector<MultiSheetData>& sheets,
                                          const std::string& destination_path, const ExportOptions& options,
                                          const std::vector<std::uint64_t>& columns_to_include,
                                          const std::optional<std::string>& source_path, ExportNotes* notes) {
  if (auto rewritten = rewrite_source(sheets, destination_path, options, columns_to_include, source_path, app, notes)) {
    return *rewritten;
  }
  auto appended = AppendedSourceRows::read(sheets, source_path, /*with_styles=*/true);
  if (!appended) return appended.status();
  auto total = count_run_rows(sheets, columns_to_include, options, appended.value());
  if (!total) return total.status();
  RowProgress progress(app, total.value());
  return write_new_workbook(sheets, destination_path, options, columns_to_include, appended.value(), progress);
}

Status export_xlsx(const std::vector<MultiSheetData>& sheets, const std::string& destination_path,
                   const ExportOptions& options, const std::vector<std::uint64_t>& columns_to_include,
                   const std::optional<std::string>& source_path, RowProgress& progress, ExportNotes* notes) {
  auto appended = AppendedSourceRows::read(sheets, source_path, /*with_styles=*/true);
  if (!appended) return appended.status();
  return export_xlsx(sheets, destination_path, options, columns_to_include, source_path, appended.value(), progress,
                     notes);
}

}  // namespace qv
