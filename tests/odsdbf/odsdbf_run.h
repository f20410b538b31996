// Runs the ODS or DBF writer the way the preview export's dispatcher does:
// counts the run's rows, writes, commits the file (not for a DBF table of no
// rows, which leaves no file) and sends the end-of-run event on success.
#pragma once

#include <string>
#include <vector>

#include "export/export_row_source.h"
#include "export/odsdbf_sheets.h"
#include "support/capture_sink.h"

namespace qv::testing {

enum class OdsDbf { Ods, Dbf };

inline Status run_odsdbf_writer(OdsDbf format, const std::vector<MultiSheetData>& sheets, const std::string& path,
                                CaptureSink& sink, const std::vector<std::uint64_t>& columns = {},
                                const ExportOptions& options = {},
                                std::optional<std::string> source_path = std::nullopt) {
  auto appended = AppendedSourceRows::read(sheets, source_path, false);
  if (!appended) return appended.status();
  const AppendedSourceRows& written = appended.value();
  std::vector<std::uint64_t> sheet_rows;
  std::uint64_t total = 0;
  for (const auto& sheet : sheets) {
    auto rows = count_export_rows(sheet, columns, options, written);
    if (!rows) return rows.status();
    sheet_rows.push_back(rows.value());
    total += rows.value();
  }
  RowProgress progress(sink, static_cast<std::uint32_t>(total));
  auto output = OutputFile::create(path);
  if (!output) return output.status();
  SheetExportRun run{sheets, columns, options, written, sheet_rows, progress, output.value()};
  Status status = format == OdsDbf::Ods ? write_ods_sheets(run) : write_dbf_sheets(run);
  if (!status) return status;
  if (!(format == OdsDbf::Dbf && total == 0)) {
    if (Status committed = output.value().commit(); !committed) return committed;
  }
  progress.finish();
  return Status::ok();
}

inline MultiSheetData odsdbf_sheet(std::string name, std::vector<std::vector<std::string>> rows) {
  MultiSheetData sheet;
  sheet.name = std::move(name);
  sheet.rows = std::move(rows);
  return sheet;
}

}  // namespace qv::testing
