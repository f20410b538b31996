/*
 * Reads and runs the two direct exports. Each reader goes through its keys in a fixed order and
 * stops at the first failure, returning that argument's wrapped text. The batch export moves its
 * arguments into a job that runs on the runtime's blocking pool, and a completion callback turns
 * the outcome into the reply. The grid export writes its workbook on the calling thread and
 * answers before returning.
 */
#include "app/direct_export_commands.h"

#include "app/argument_reader.h"
#include "app/command_texts.h"
#include "app/records_from_json.h"
#include "batch/batch_export.h"
#include "core/freed_memory.h"
#include "xlsx/new_workbook/xlsx_text_grid.h"

namespace qv {

Result<BatchExportArguments> read_batch_export_arguments(const PageCall& call) {
  using R = Result<BatchExportArguments>;
  ArgumentReader arguments(call.command, call.args);
  BatchExportArguments read;
  // array_of wraps path_from_json, so one bad element fails the whole key under "sourcePaths".
  auto source_paths = arguments.required("sourcePaths", array_of(path_from_json));
  if (!source_paths) return R(source_paths.status());
  // take moves the value out of the result; the checks above guarantee it holds one.
  read.source_paths = source_paths.take();
  auto destination_path = arguments.required("destinationPath", path_from_json);
  if (!destination_path) return R(destination_path.status());
  read.destination_path = destination_path.take();
  auto format = arguments.required("format", text_from_json);
  if (!format) return R(format.status());
  read.format = format.take();
  auto columns = arguments.required("columns", array_of(u64_from_json));
  if (!columns) return R(columns.status());
  read.columns = columns.take();
  auto options = arguments.required("options", export_options_from_json);
  if (!options) return R(options.status());
  read.options = options.take();
  auto total_rows = arguments.required("totalRows", u32_from_json);
  if (!total_rows) return R(total_rows.status());
  read.total_rows = total_rows.take();
  // The page leaves the styles out when it has none; that reads as no styles.
  auto cell_styles = arguments.or_default("cellStyles", array_of(array_of(json_value_from_json)),
                                          std::vector<std::vector<nlohmann::json>>());
  // The default is used for both a missing key and null; any other non-array value still fails.
  if (!cell_styles) return R(cell_styles.status());
  read.cell_styles = cell_styles.take();
  return R(std::move(read));
}

Result<ExcelExportArguments> read_excel_export_arguments(const PageCall& call) {
  using R = Result<ExcelExportArguments>;
  ArgumentReader arguments(call.command, call.args);
  ExcelExportArguments read;
  auto data = arguments.required("data", array_of(array_of(text_from_json)));
  if (!data) return R(data.status());
  read.data = data.take();
  auto path = arguments.required("path", path_from_json);
  if (!path) return R(path.status());
  read.path = path.take();
  return R(std::move(read));
}

void run_export_batch_data(PageCall call, Runtime& runtime) {
  // Arguments are read on the calling thread, so bad input is refused before anything is queued.
  auto arguments = read_batch_export_arguments(call);
  if (!arguments) return call.reply->reject(arguments.message());
  BatchExportArguments read = arguments.take();
  BatchExportJob job;
  job.app = call.app;
  job.source_paths = std::move(read.source_paths);
  job.columns = std::move(read.columns);
  job.destination_path = std::move(read.destination_path);
  job.format = std::move(read.format);
  job.cell_styles = std::move(read.cell_styles);
  job.total_rows = read.total_rows;
  // total_rows and options are copied while the rest is moved, which leaves `read` partly emptied
  // from here on.
  job.options = read.options;
  // The first lambda runs on the blocking pool, and the second receives its JoinOutcome
  // afterwards.
  runtime.spawn_blocking(
      [job = std::move(job)]() mutable {
        Status exported = run_batch_export(std::move(job));
        // Called on the worker thread after the job is consumed, so the memory that export freed
        // is handed back there.
        give_back_freed_memory();
        return exported;
      },
                         [reply = call.reply](JoinOutcome<Status> outcome) {
                           // A job that did not join has no value; the runtime's join text is
                           // wrapped in "Task panicked or failed to join: ".
                           if (!outcome.joined()) {
                             return reply->reject(command_texts::task_panicked_or_failed_to_join(outcome.join_failure));
                           }
                           if (!*outcome.value) return reply->reject(outcome.value->message());
                           // "null" is the JSON text of the answer, not an empty string.
                           reply->resolve("null");
                         });
}

void run_export_excel(PageCall call) {
  auto arguments = read_excel_export_arguments(call);
  if (!arguments) return call.reply->reject(arguments.message());
  // Written here in the handler's task: the grid is already in memory.
  const Status written = xlsx::write_text_grid_workbook(arguments.value().data, arguments.value().path);
  if (!written) return call.reply->reject(written.message());
  call.reply->resolve("null");
}

}  // namespace qv
