/*
 * Runs the "read_excel" command. The path argument is checked before any work is queued. The
 * streamer then runs on the runtime's blocking pool, and its join outcome becomes exactly one
 * resolve or reject on the call's reply.
 */
#include "app/read_excel_command.h"

#include "app/argument_reader.h"
#include "loading/sheet_events.h"
#include "loading/stream_workbook.h"
#include "reading/loaded_sources.h"

namespace qv {

void run_read_excel(PageCall call, Runtime& runtime, WorkbookStreamer stream) {
  ArgumentReader arguments(call.command, call.args);
  auto path = arguments.required("path", path_from_json);
  // A missing or invalid path is rejected here, and nothing is spawned.
  if (!path) return call.reply->reject(path.message());

  runtime.spawn_blocking(
      [app = call.app, path = path.take(), stream = std::move(stream)] {
        // Taken before reading, so a file changed while it loads counts as changed.
        remember_loaded_source(path);
        return stream(*app, path);
      },
      [reply = call.reply](JoinOutcome<Result<std::string>> outcome) {
        // A task that did not join, for example one that ended abnormally, is rejected before its
        // value is looked at.
        if (!outcome.joined()) return reply->reject(command_texts::task_failed(outcome.join_failure));
        if (!*outcome.value) return reply->reject(outcome.value->message());
        const std::string& left_out = outcome.value->value();
        // An empty text means no sheet was left out, so the answer is the JSON null; otherwise the
        // text naming them is sent.
        if (left_out.empty()) return reply->resolve("null");
        reply->resolve(text_payload(left_out));
      });
}

void run_read_excel(PageCall call, Runtime& runtime) { run_read_excel(std::move(call), runtime, stream_workbook); }

}  // namespace qv
