#include "app/export_preview_command.h"

#include "app/argument_reader.h"
#include "app/records_from_json.h"
#include "app/staged_export_rows.h"
#include "core/freed_memory.h"
#include "core/json_writer.h"
#include "export/export_preview_sheets.h"

namespace qv {

namespace {

Result<std::optional<std::uint64_t>> optional_export_id(const nlohmann::json& value) {
  return optional_from_json(value, u64_from_json);
}

// What the worker did: its outcome and what it tells the user.
struct Exported {
  Status status;
  ExportNotes notes;
};

// null, or {"notes": [...]} when there is something to tell.
std::string answer_text(const ExportNotes& notes) {
  if (notes.empty()) return "null";
  std::string answer = "{\"notes\":[";
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i) answer += ',';
    append_json_string(answer, notes[i]);
  }
  return answer + "]}";
}

}  // namespace

void run_export_preview_data(PageCall call, Runtime& runtime, PreviewExporter exporter) {
  ArgumentReader arguments(call.command, call.args);
  PreReadCells* cells = &call.cells;
  // The rows sent ahead under the export's id are taken first: they go
  // with this call, whatever its outcome.
  auto export_id = arguments.optional("exportId", optional_export_id);
  if (!export_id) return call.reply->reject(export_id.message());
  std::optional<std::vector<StagedSheet>> staged;
  if (export_id.value()) {
    staged = StagedExports::shared().take(call.page, *export_id.value());
    if (!staged) return call.reply->reject(command_texts::no_staged_rows(*export_id.value()));
  }
  std::uint64_t position = 0;
  auto next_staged = staged ? staged->begin() : std::vector<StagedSheet>::iterator();
  auto sheets = arguments.required("sheets", array_of([&](const nlohmann::json& sheet) {
    StagedSheet* staged_rows = nullptr;
    if (staged && next_staged != staged->end() && next_staged->sheet == position) staged_rows = &*next_staged++;
    ++position;
    return multi_sheet_data_from_json(sheet, cells, staged_rows);
  }));
  if (!sheets) return call.reply->reject(sheets.message());
  if (staged && next_staged != staged->end()) {
    return call.reply->reject(
        command_texts::staged_sheet_not_exported(*export_id.value(), next_staged->sheet, sheets.value().size()));
  }
  staged.reset();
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
        Exported exported;
        exported.status = exporter(*app, std::move(sheets), std::move(destination_path), std::move(format), options,
                                   std::move(columns), std::move(source_path), &exported.notes);
        give_back_freed_memory();  // the sheets went with the exporter's arguments
        return exported;
      },
      [reply = call.reply](JoinOutcome<Exported> outcome) {
        if (!outcome.joined()) return reply->reject(command_texts::task_panicked_or_failed_to_join(outcome.join_failure));
        if (!outcome.value->status) return reply->reject(outcome.value->status.message());
        reply->resolve(answer_text(outcome.value->notes));
      });
}

void run_export_preview_data(PageCall call, Runtime& runtime) {
  run_export_preview_data(std::move(call), runtime, export_preview_sheets);
}

}  // namespace qv
