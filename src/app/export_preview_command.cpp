#include "app/export_preview_command.h"

#include "app/argument_reader.h"
#include "app/records_from_json.h"
#include "core/freed_memory.h"
#include "export/export_preview_sheets.h"

namespace qv {

void run_export_preview_data(PageCall call, Runtime& runtime, PreviewExporter exporter) {
  ArgumentReader arguments(call.command, call.args);
  PreReadCells* cells = &call.cells;
  auto sheets = arguments.required(
      "sheets", array_of([cells](const nlohmann::json& sheet) { return multi_sheet_data_from_json(sheet, cells); }));
  if (!sheets) return call.reply->reject(sheets.message());
  auto destination_path = arguments.required("destinationPath", path_from_json);
  if (!destination_path) return call.reply->reject(destination_path.message());
  auto format = arguments.required("format", text_from_json);
  if (!format) return call.reply->reject(format.message());
  auto options = arguments.required("options", export_options_from_json);
  if (!options) return call.reply->reject(options.message());
  auto columns = arguments.required("columnsToInclude", array_of(u64_from_json));
  if (!columns) return call.reply->reject(columns.message());
  auto source_path = arguments.optional("sourcePath", optional_path_from_json);
  if (!source_path) return call.reply->reject(source_path.message());
  // The records hold what the export needs; the parsed arguments go now,
  // and their memory back to the system, before the export runs on another
  // thread (which would not reuse this thread's freed memory).
  call.args = nullptr;
  call.cells = PreReadCells();
  give_back_freed_memory();

  runtime.spawn_blocking(
      [app = call.app, exporter = std::move(exporter), sheets = sheets.take(), destination_path = destination_path.take(),
       format = format.take(), options = options.take(), columns = columns.take(),
       source_path = source_path.take()]() mutable {
        Status exported = exporter(*app, std::move(sheets), std::move(destination_path), std::move(format), options,
                                   std::move(columns), std::move(source_path));
        give_back_freed_memory();  // the sheets went with the exporter's arguments
        return exported;
      },
      [reply = call.reply](JoinOutcome<Status> outcome) {
        if (!outcome.joined()) return reply->reject(command_texts::task_panicked_or_failed_to_join(outcome.join_failure));
        if (!*outcome.value) return reply->reject(outcome.value->message());
        reply->resolve("null");
      });
}

void run_export_preview_data(PageCall call, Runtime& runtime) {
  run_export_preview_data(std::move(call), runtime, export_preview_sheets);
}

}  // namespace qv
