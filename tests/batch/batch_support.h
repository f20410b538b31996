// Running the batch export on files of a scratch folder, with the events captured.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <xlsxwriter.h>

#include "batch/batch_export.h"
#include "support/capture_sink.h"
#include "support/scratch_dir.h"

namespace qv::testing {

struct BatchOutcome {
  Status status;
  std::string output;  // the destination's content after the run
  std::vector<std::string> progress;
};

inline ExportOptions batch_options(bool include_header = true) {
  ExportOptions options;
  options.skipDuplicates = false;
  options.skipEmptyRows = false;
  options.skipEmptyColumns = false;
  options.includeHeader = include_header;
  return options;
}

inline BatchOutcome run_batch(const std::vector<std::string>& sources, const std::string& destination,
                              const std::string& format, ExportOptions options,
                              std::vector<std::uint64_t> columns = {}, std::uint32_t total_rows = 0,
                              BatchEncodePlan encode = {},
                              std::vector<std::vector<nlohmann::json>> cell_styles = {}) {
  auto sink = std::make_shared<CaptureSink>();
  BatchExportJob job;
  job.app = sink;
  job.source_paths = sources;
  job.columns = std::move(columns);
  job.destination_path = destination;
  job.format = format;
  job.total_rows = total_rows;
  job.options = options;
  job.encode = encode;
  job.cell_styles = std::move(cell_styles);
  BatchOutcome outcome{run_batch_export(std::move(job)), "", sink->payloads()};
  // Devices such as /dev/full have no content to read back.
  if (std::filesystem::is_regular_file(destination)) outcome.output = read_file(destination);
  return outcome;
}

// One worksheet per entry; a row's cells are written by the kind of each
// value: "#null" leaves the cell empty, "#true"/"#false" booleans, "#n:..." a
// number, anything else a text.
using SheetCells = std::vector<std::vector<std::string>>;
inline void write_workbook(const std::string& path, const std::vector<std::pair<std::string, SheetCells>>& sheets) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  for (const auto& [name, rows] : sheets) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.c_str());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        const std::string& cell = rows[r][c];
        const auto row = static_cast<lxw_row_t>(r);
        const auto col = static_cast<lxw_col_t>(c);
        if (cell == "#null") continue;
        if (cell == "#true" || cell == "#false") worksheet_write_boolean(sheet, row, col, cell == "#true", nullptr);
        else if (cell.rfind("#n:", 0) == 0) worksheet_write_number(sheet, row, col, std::stod(cell.substr(3)), nullptr);
        else worksheet_write_string(sheet, row, col, cell.c_str(), nullptr);
      }
    }
  }
  workbook_close(workbook);
}

}  // namespace qv::testing
