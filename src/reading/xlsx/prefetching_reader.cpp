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
      // A block held by the caller is made up for with a new one.
      const auto can_grow = [&] { return blocks_ - held_ < kBlocks && blocks_ < kMaxBlocks; };
      changed_.wait(lock, [&] { return stopping_ || !empty_.empty() || can_grow(); });
      if (stopping_) return;
      if (empty_.empty()) {
        empty_.emplace_back(new char[kBlockSize]);
        ++blocks_;
      }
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

std::shared_ptr<const void> PrefetchingReader::hold() {
  std::lock_guard lock(mutex_);
  if (!current_.data || blocks_ - held_ <= 1) return nullptr;
  ++held_;
  return std::shared_ptr<const void>(current_.data.release(), [this](const void* data) {
    std::lock_guard lock(mutex_);
    empty_.emplace_back(static_cast<char*>(const_cast<void*>(data)));
    --held_;
    changed_.notify_all();
  });
}

}  // namespace qv
