/*
 * Reads the path, then hands the folder walk to the runtime's blocking pool; the continuation runs
 * on a worker thread and answers through the reply it captured.
 */
#include "app/scan_directory_command.h"

#include "app/argument_reader.h"
#include "app/folder_scan.h"
#include "core/json_writer.h"

namespace qv {

void run_scan_directory(PageCall call, Runtime& runtime) {
  ArgumentReader arguments(call.command, call.args);
  auto path = arguments.required("path", path_from_json);
  if (!path) return call.reply->reject(path.message());

  runtime.spawn_blocking([path = path.take()] { return scan_for_spreadsheets(path); },
                         [reply = call.reply](JoinOutcome<std::vector<std::string>> outcome) {
                           // A walk that threw answers its join failure text wrapped by
                           // task_failed; otherwise the names go out as a JSON array of strings in
                           // the order the scan returned them.
                           if (!outcome.joined()) return reply->reject(command_texts::task_failed(outcome.join_failure));
                           JsonWriter answer;
                           answer.begin_array();
                           for (const std::string& found : *outcome.value) answer.string(found);
                           answer.end_array();
                           reply->resolve(answer.take());
                         });
}

}  // namespace qv
