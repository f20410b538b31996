// The asynchronous runtime of the command handlers: a pool of worker threads
// for handler tasks and a separate blocking pool for the long jobs (reading a
// workbook, writing an export, walking a folder). A handler hands a job to the
// blocking pool together with a continuation; the continuation runs on a
// worker thread once the job is over, so no worker thread waits for a job.
// Exceptions never leave a job: they become the job's join failure text.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "app/command_texts.h"

namespace qv {

// What awaiting a blocking job yields: the job's value, or the runtime's join
// failure text ("task 3 panicked with message \"...\"").
template <typename T>
struct JoinOutcome {
  std::optional<T> value;
  std::string join_failure;

  bool joined() const { return value.has_value(); }
};

class Runtime {
 public:
  Runtime(unsigned worker_threads, unsigned blocking_threads);
  // Stops both pools, dropping queued work; destroy a runtime only when idle.
  ~Runtime() = default;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The process-wide runtime the router starts its tasks on. Created on first
  // use and never destroyed, so a job still running at exit is not waited for.
  static Runtime& shared();

  // Runs `task` on a worker thread. An exception escaping it is swallowed
  // (tasks answer their calls themselves and are written not to throw).
  template <typename Task>
  void spawn(Task task) {
    boost::asio::post(workers_, [task = std::move(task)]() mutable {
      try {
        task();
      } catch (...) {
      }
    });
  }

  // Runs `job` on the blocking pool, then `then(JoinOutcome<R>)` on a worker
  // thread, where R is what `job` returns.
  template <typename Job, typename Then>
  void spawn_blocking(Job job, Then then) {
    using R = std::invoke_result_t<Job&>;
    const std::uint64_t task_id = next_task_id_.fetch_add(1, std::memory_order_relaxed);
    boost::asio::post(blocking_, [this, task_id, job = std::move(job), then = std::move(then)]() mutable {
      JoinOutcome<R> outcome = run_caught(task_id, job);
      spawn([then = std::move(then), outcome = std::move(outcome)]() mutable { then(std::move(outcome)); });
    });
  }

 private:
  template <typename Job>
  static JoinOutcome<std::invoke_result_t<Job&>> run_caught(std::uint64_t task_id, Job& job) {
    JoinOutcome<std::invoke_result_t<Job&>> outcome;
    try {
      outcome.value.emplace(job());
    } catch (const std::exception& failure) {
      outcome.join_failure = command_texts::task_panicked_with_message(task_id, failure.what());
    } catch (...) {
      outcome.join_failure = command_texts::task_panicked(task_id);
    }
    return outcome;
  }

  boost::asio::thread_pool workers_;
  boost::asio::thread_pool blocking_;
  std::atomic<std::uint64_t> next_task_id_{1};
};

}  // namespace qv
