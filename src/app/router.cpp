/*
 * Routes a page call by exact name to one of seven commands. Before any command runs, the reply is
 * wrapped by answer_once and a missing event sink is replaced. Two commands are called on the
 * caller's thread; the other five are handed to the shared runtime as tasks, which may spawn more
 * work of their own. Staged export rows are kept per page until page_gone drops them.
 */
#include "app/router.h"

#include <string_view>
#include <utility>

#include "app/answer_once.h"
#include "app/direct_export_commands.h"
#include "app/export_preview_command.h"
#include "app/export_preview_rows_command.h"
#include "app/read_excel_command.h"
#include "app/runtime.h"
#include "app/save_pdf_file_command.h"
#include "app/scan_directory_command.h"

namespace qv {

namespace {

// `none` means "not one of ours"; route_command returns false for it.
enum class Command {
  none, read_excel, export_excel, save_pdf_file, scan_directory, export_batch_data, export_preview_data, export_preview_rows
};

// Exact, case-sensitive match: the length picks the one candidate, whose
// bytes must then all be equal.
Command command_named(std::string_view name) {
  auto exactly = [name](std::string_view candidate, Command command) {
    return name == candidate ? command : Command::none;
  };
  // Example: "Read_Excel" has length 10 but differs from "read_excel", so it gives none.
  switch (name.size()) {
    case 10: return exactly("read_excel", Command::read_excel);
    case 12: return exactly("export_excel", Command::export_excel);
    case 13: return exactly("save_pdf_file", Command::save_pdf_file);
    case 14: return exactly("scan_directory", Command::scan_directory);
    case 17: return exactly("export_batch_data", Command::export_batch_data);
    // Both preview names are 19 bytes long, so this length has two candidates to compare.
    case 19:
      if (name == "export_preview_rows") return Command::export_preview_rows;
      return exactly("export_preview_data", Command::export_preview_data);
    default: return Command::none;
  }
}

template <typename Handler>
void start_task(PageCall call, Handler handler) {
  // The lambda is mutable so the captured call can be moved out again into the handler.
  Runtime::shared().spawn([call = std::move(call), handler]() mutable { handler(std::move(call)); });
}

}  // namespace

bool route_command(PageCall call) {
  const Command command = command_named(call.command);
  // Returns before the reply is wrapped, leaving the call untouched for the caller to fail.
  if (command == Command::none) return false;

  call.reply = answer_once(std::move(call.reply), call.command);
  // Workers emit through the application handle; a call without one gets a
  // sink that drops the events rather than a null handle.
  if (!call.app) call.app = std::make_shared<DiscardingEventSink>();

  switch (command) {
    // save_pdf_file and export_preview_rows are called directly on the routing thread; the
    // remaining commands go through start_task.
    case Command::save_pdf_file:
      run_save_pdf_file(std::move(call));
      break;
    case Command::export_preview_rows:
      run_export_preview_rows(std::move(call), StagedExports::shared());
      break;
    case Command::read_excel:
      start_task(std::move(call), [](PageCall task_call) { run_read_excel(std::move(task_call), Runtime::shared()); });
      break;
    case Command::scan_directory:
      start_task(std::move(call),
                 [](PageCall task_call) { run_scan_directory(std::move(task_call), Runtime::shared()); });
      break;
    case Command::export_preview_data:
      start_task(std::move(call),
                 [](PageCall task_call) { run_export_preview_data(std::move(task_call), Runtime::shared()); });
      break;
    case Command::export_batch_data:
      start_task(std::move(call),
                 [](PageCall task_call) { run_export_batch_data(std::move(task_call), Runtime::shared()); });
      break;
    case Command::export_excel:
      start_task(std::move(call), [](PageCall task_call) { run_export_excel(std::move(task_call)); });
      break;
    // Not reached, since none returned above; listed so the switch names every enumerator.
    case Command::none:
      break;
  }
  return true;
}

// Drops whatever the page staged in the shared staged-export store.
void page_gone(std::uint64_t page) { StagedExports::shared().drop_page(page); }

}  // namespace qv
