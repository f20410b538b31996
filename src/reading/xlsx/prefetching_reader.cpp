#include "reading/xlsx/prefetching_reader.h"

#include <utility>

#include <isa-l/crc.h>

namespace qv {
namespace {

constexpr std::size_t kInflatedBlockSize = 1 << 20;
constexpr std::size_t kInflatedBlocks = 4;
// Blocks held by the caller are made up for by new ones, up to this many in all.
constexpr std::size_t kMaxInflatedBlocks = kInflatedBlocks + 8;
// A waiting side is woken once this many blocks are there for it.
constexpr std::size_t kWakeBatch = 2;

// Sets `stream` up to be inflated on the helper thread, before that starts:
// its compressed bytes are read ahead on a thread of their own, and its CRC
// check is taken on here when the stream lets it; that stream, else null.
ZipPartStream* prepare_for_reading_ahead(ZipPartStream& stream) {
  stream.read_compressed_ahead();
  return stream.leave_crc_check_to_caller() ? &stream : nullptr;
}

}  // namespace

PrefetchingReader::PrefetchingReader(ZipPartStream& stream)
    : PrefetchingReader([&stream](char* out, std::size_t capacity) { return stream.read(out, capacity); },
                        kInflatedBlockSize, kInflatedBlocks, kMaxInflatedBlocks, prepare_for_reading_ahead(stream)) {}

PrefetchingReader::PrefetchingReader(ReadFunction read, std::size_t block_size, std::size_t blocks)
    : PrefetchingReader(std::move(read), block_size, blocks, blocks, nullptr) {}

PrefetchingReader::PrefetchingReader(ReadFunction read, std::size_t block_size, std::size_t blocks,
                                     std::size_t max_blocks, ZipPartStream* crc_checked)
    : read_(std::move(read)),
      crc_checked_(crc_checked),
      block_size_(block_size),
      min_blocks_(blocks),
      max_blocks_(max_blocks),
      memory_(max_blocks * block_size),
      blocks_(blocks) {
  for (std::size_t i = 0; i < blocks; ++i) empty_.push_back(memory_.data() + i * block_size_);
  helper_ = std::thread([this] { run(); });
}

PrefetchingReader::~PrefetchingReader() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_or_stop_.notify_all();
  helper_.join();
}

void PrefetchingReader::run() {
  for (;;) {
    char* data;
    {
      std::unique_lock lock(mutex_);
      if (!stopping_ && !room_to_fill()) {
        // About to wait: a waiting caller gets what is there first.
        if (caller_waits_ && !filled_.empty()) filled_or_done_.notify_one();
        helper_waits_ = true;
        room_or_stop_.wait(lock, [&] {
          return stopping_ || empty_.size() >= kWakeBatch || can_grow() || (!empty_.empty() && caller_waits_);
        });
        helper_waits_ = false;
      }
      if (stopping_) return;
      // A block held by the caller is made up for with a new one.
      if (empty_.empty()) {
        empty_.push_back(memory_.data() + blocks_ * block_size_);
        ++blocks_;
      }
      data = empty_.back();
      empty_.pop_back();
    }
    auto got = read_(data, block_size_);
    std::lock_guard lock(mutex_);
    if (!got) {
      failure_ = got.status();
      finished_ = true;
    } else if (got.value() == 0) {
      finished_ = true;
    } else {
      filled_.push_back(Block{data, got.value()});
    }
    if (caller_waits_ && (finished_ || filled_.size() >= kWakeBatch)) filled_or_done_.notify_one();
    if (finished_) return;
  }
}

Result<std::pair<const char*, std::size_t>> PrefetchingReader::next() {
  std::unique_lock lock(mutex_);
  if (current_.data != nullptr) empty_.push_back(std::exchange(current_.data, nullptr));
  if (filled_.empty() && !finished_) {
    // About to wait: a waiting helper gets the room there is first.
    if (helper_waits_ && room_to_fill()) room_or_stop_.notify_one();
    caller_waits_ = true;
    filled_or_done_.wait(lock, [&] {
      return finished_ || filled_.size() >= kWakeBatch || (!filled_.empty() && helper_waits_);
    });
    caller_waits_ = false;
  } else if (helper_waits_ && (empty_.size() >= kWakeBatch || can_grow())) {
    room_or_stop_.notify_one();
  }
  if (!filled_.empty()) {
    current_ = filled_.front();
    filled_.pop_front();
    lock.unlock();
    if (crc_checked_ != nullptr) {
      crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(current_.data), current_.size);
    }
    return std::pair<const char*, std::size_t>(current_.data, current_.size);
  }
  if (!failure_.is_ok()) return failure_;
  // The helper has stopped, having read the stream to its end.
  if (crc_checked_ != nullptr) {
    if (Status checked = crc_checked_->check_crc(crc_); !checked) return checked;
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
    if (helper_waits_) room_or_stop_.notify_one();
  });
}

}  // namespace qv
