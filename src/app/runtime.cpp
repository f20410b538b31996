#include "app/runtime.h"

#include <algorithm>
#include <thread>

namespace qv {

namespace {

// Blocking jobs are few at a time (the page awaits each load and export), but
// a slow folder walk must not hold up a load, so the pool has room to spare.
constexpr unsigned kBlockingThreads = 16;

}  // namespace

Runtime::Runtime(unsigned worker_threads, unsigned blocking_threads)
    : workers_(std::max(1u, worker_threads)), blocking_(std::max(1u, blocking_threads)) {}

Runtime& Runtime::shared() {
  static Runtime* runtime = new Runtime(std::max(2u, std::thread::hardware_concurrency()), kBlockingThreads);
  return *runtime;
}

}  // namespace qv
