#include "xlsx/xlsx_export.h"

#include <filesystem>

#include "export/appended_source_rows.h"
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

Status export_xlsx(const std::vector<MultiSheetData>& sheets, const std::string& destination_path,
                   const ExportOptions& options, const std::vector<std::uint64_t>& columns_to_include,
                   const std::optional<std::string>& source_path, const AppendedSourceRows& appended,
                   RowProgress& progress, ExportNotes* notes) {
  if (is_rewritable_source(source_path)) {
    // The rewrite takes everything the page did not send from the source: a
    // source changed since loading would mix another file's cells with the
    // page's. A source that is gone gets a new workbook below.
    if (Status same = check_present_source_unchanged(*source_path); !same) return same;
    const xlsx::RewriteOutcome outcome =
        xlsx::rewrite_source_workbook(sheets, columns_to_include, *source_path, destination_path, options,
                                      progress.app());
    switch (outcome.kind) {
      case xlsx::RewriteOutcome::Kind::Written:
        if (notes) notes->insert(notes->end(), outcome.notes.begin(), outcome.notes.end());
        return outcome.status;
      case xlsx::RewriteOutcome::Kind::Failed: return outcome.status;
      // The rows past the page's were read before; the new workbook keeps
      // them, and the user is told what it does not keep.
      case xlsx::RewriteOutcome::Kind::SourceUnreadable: {
        std::error_code unknown;
        const bool gone = !std::filesystem::exists(*source_path, unknown) && !unknown;
        if (notes) notes->push_back(xlsx::source_not_rewritten_text(*source_path, gone));
        break;
      }
    }
  }
  Status written = xlsx::write_new_workbook(sheets, columns_to_include, destination_path, options, appended, progress);
  if (written) progress.finish();
  return written;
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
