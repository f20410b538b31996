// Helper threads that run one job on each item given to them, first given
// first taken. The giver waits for the items it gave, in any order; items
// not taken when the threads stop are left undone.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

template <typename Item>
class HelperThreads {
 public:
  HelperThreads(unsigned threads, std::function<void(Item&)> job) : job_(std::move(job)) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
  }
  // Waits for the jobs running to end.
  ~HelperThreads() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  void give(Item& item) {
    {
      std::lock_guard lock(mutex_);
      item.done = false;
      queue_.push_back(&item);
    }
    work_.notify_one();
  }
  void wait(Item& item) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return item.done; });
  }

 private:
  void run() {
    for (;;) {
      Item* item;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        item = queue_.front();
        queue_.pop_front();
      }
      job_(*item);
      {
        std::lock_guard lock(mutex_);
        item->done = true;
      }
      done_.notify_all();
    }
  }

  std::function<void(Item&)> job_;
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<Item*> queue_;  // items given, not yet taken
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qv
