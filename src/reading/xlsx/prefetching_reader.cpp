#include "reading/xlsx/prefetching_reader.h"

namespace qv {

PrefetchingReader::PrefetchingReader(ZipPartStream& stream) : stream_(stream) {
  for (std::size_t i = 0; i < kBlocks; ++i) empty_.emplace_back(new char[kBlockSize]);
  helper_ = std::thread([this] { run(); });
}

PrefetchingReader::~PrefetchingReader() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  helper_.join();
}

void PrefetchingReader::run() {
  for (;;) {
    std::unique_ptr<char[]> data;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !empty_.empty(); });
      if (stopping_) return;
      data = std::move(empty_.back());
      empty_.pop_back();
    }
    auto got = stream_.read(data.get(), kBlockSize);
    std::lock_guard lock(mutex_);
    if (!got) {
      failure_ = got.status();
      finished_ = true;
    } else if (got.value() == 0) {
      finished_ = true;
    } else {
      filled_.push_back(Block{std::move(data), got.value()});
    }
    changed_.notify_all();
    if (finished_) return;
  }
}

Result<std::pair<const char*, std::size_t>> PrefetchingReader::next() {
  std::unique_lock lock(mutex_);
  if (current_.data) empty_.push_back(std::move(current_.data));
  changed_.notify_all();
  changed_.wait(lock, [&] { return !filled_.empty() || finished_; });
  if (!filled_.empty()) {
    current_ = std::move(filled_.front());
    filled_.pop_front();
    return std::pair<const char*, std::size_t>(current_.data.get(), current_.size);
  }
  if (!failure_.is_ok()) return failure_;
  return std::pair<const char*, std::size_t>(nullptr, 0);
}

}  // namespace qv
