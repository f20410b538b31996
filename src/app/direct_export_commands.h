// "export_batch_data" and "export_excel": the exports that go straight from
// disk (or from plain rows) to a file. Their arguments are read and checked in
// full here. "export_batch_data" runs the batch export on the blocking pool and
// answers null, the worker's failure text unchanged, or "Task panicked or
// failed to join: {}". "export_excel" writes its grid of texts into a new
// workbook and answers null or the writer's failure text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/page_call.h"
#include "app/runtime.h"
#include "core/records.h"
#include "core/result.h"

namespace qv {

struct BatchExportArguments {
  std::vector<std::string> source_paths;
  std::string destination_path;
  std::string format;
  std::vector<std::uint64_t> columns;
  ExportOptions options;
  std::uint32_t total_rows = 0;
  std::vector<std::vector<nlohmann::json>> cell_styles;  // empty when left out or null
};

struct ExcelExportArguments {
  std::vector<std::vector<std::string>> data;
  std::string path;
};

// Read in the order sourcePaths, destinationPath, format, columns, options,
// totalRows, cellStyles; the first failing argument gives the failure text.
Result<BatchExportArguments> read_batch_export_arguments(const PageCall& call);
// Read in the order data, path.
Result<ExcelExportArguments> read_excel_export_arguments(const PageCall& call);

void run_export_batch_data(PageCall call, Runtime& runtime);
void run_export_excel(PageCall call);

}  // namespace qv
