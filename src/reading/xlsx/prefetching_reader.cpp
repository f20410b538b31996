#include "reading/xlsx/prefetching_reader.h"

#include <utility>

#include <isa-l/crc.h>

namespace qv {

PrefetchingReader::PrefetchingReader(ZipPartStream& stream)
    : stream_(stream), memory_(kMaxBlocks * kBlockSize), checks_crc_(stream.leave_crc_check_to_caller()) {
  for (std::size_t i = 0; i < kBlocks; ++i) empty_.push_back(memory_.data() + i * kBlockSize);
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
    char* data;
    {
      std::unique_lock lock(mutex_);
      // A block held by the caller is made up for with a new one.
      const auto can_grow = [&] { return blocks_ - held_ < kBlocks && blocks_ < kMaxBlocks; };
      changed_.wait(lock, [&] { return stopping_ || !empty_.empty() || can_grow(); });
      if (stopping_) return;
      if (empty_.empty()) {
        empty_.push_back(memory_.data() + blocks_ * kBlockSize);
        ++blocks_;
      }
      data = empty_.back();
      empty_.pop_back();
    }
    auto got = stream_.read(data, kBlockSize);
    std::lock_guard lock(mutex_);
    if (!got) {
      failure_ = got.status();
      finished_ = true;
    } else if (got.value() == 0) {
      finished_ = true;
    } else {
      filled_.push_back(Block{data, got.value()});
    }
    changed_.notify_all();
    if (finished_) return;
  }
}

Result<std::pair<const char*, std::size_t>> PrefetchingReader::next() {
  std::unique_lock lock(mutex_);
  if (current_.data != nullptr) empty_.push_back(std::exchange(current_.data, nullptr));
  changed_.notify_all();
  changed_.wait(lock, [&] { return !filled_.empty() || finished_; });
  if (!filled_.empty()) {
    current_ = filled_.front();
    filled_.pop_front();
    lock.unlock();
    if (checks_crc_) crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(current_.data), current_.size);
    return std::pair<const char*, std::size_t>(current_.data, current_.size);
  }
  if (!failure_.is_ok()) return failure_;
  // The helper has stopped, having read the part to its end.
  if (checks_crc_) {
    if (Status checked = stream_.check_crc(crc_); !checked) return checked;
  }
  return std::pair<const char*, std::size_t>(nullptr, 0);
}

std::shared_ptr<const void> PrefetchingReader::hold() {
  std::lock_guard lock(mutex_);
  if (current_.data == nullptr || blocks_ - held_ <= 1) return nullptr;
  ++held_;
  return std::shared_ptr<const void>(std::exchange(current_.data, nullptr), [this](const void* data) {
    std::lock_guard lock(mutex_);
    empty_.emplace_back(static_cast<char*>(const_cast<void*>(data)));
    --held_;
    changed_.notify_all();
  });
}

}  // namespace qv
