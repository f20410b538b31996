/*
 * Builds the application context on a thread of its own, joins it, then moves the context into a
 * Shell with three plugins and the router, set-up and page-gone hooks and runs it; every failure
 * on the way goes to fail.
 */
#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/router.h"
#include "app/startup_window_sequence.h"
#include "core/freed_memory.h"
#include "shell/app_context.h"
#include "shell/shell.h"
#include "shell/shell_texts.h"

namespace qv {
namespace {

constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

// Ends with _Exit after flushing stderr, so no destructors or exit handlers run.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(kFatalExitCode);
}

struct ContextJob {
  std::optional<Result<AppContext>> result;
};

// A throwing build leaves job->result empty, so the caller treats it exactly like a failed Result:
// both end in context_build_failed.
void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->result.emplace(build_app_context_call(AssetTable::embedded()));
  } catch (...) {
    job->result.reset();
  }
  return nullptr;
}

// Builds the context on a named thread with an 8 MiB stack and waits for it.
AppContext build_context_on_own_thread() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kContextThreadStack);
  ContextJob job;
  pthread_t thread{};
  // pthread_create is tried only when the stack size was accepted, so error holds whichever call
  // failed first.
  if (error == 0) error = pthread_create(&thread, &attributes, build_context_thread, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) fail(texts::thread_create_failed(std::strerror(error) + std::string(" (os error ") +
                                                   std::to_string(error) + ")"));
  pthread_setname_np(thread, "context-create");
  // The join must come before job is read, because job lives on this stack and the thread writes
  // into it.
  pthread_join(thread, nullptr);
  if (!job.result || !job.result->is_ok()) fail(texts::context_build_failed());
  return job.result->take();
}

}  // namespace

void run() {
  limit_allocator_pools();
  std::vector<std::unique_ptr<ShellPlugin>> plugins;
  plugins.push_back(make_opener_plugin());
  plugins.push_back(make_dialog_plugin());
  plugins.push_back(make_fs_plugin());

  AppContext context = build_context_on_own_thread();
  Shell shell(std::move(context), std::move(plugins), route_command, setup_app, page_gone);
#ifdef QV_ALLOW_AUTOMATION
  shell.set_automation_allowed(true);  // test build only: lets WebDriver drive the page
#endif
  Status status = shell.run();
  if (!status) fail(texts::run_failed(status.message()));
}

}  // namespace qv
