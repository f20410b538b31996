#include "formats/piece_store.h"

#include <cstring>

namespace qv {
namespace {

// Pieces stored at once go to different files, so that one's write does not wait for another's.
constexpr unsigned kStoreFiles = 4;
// An address names the file in its top 16 bits and the offset in the others.
constexpr int kAddressShift = 48;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kAddressShift) - 1;

}  // namespace

PieceStore::PieceStore(Kind kind, const char* ended_early) : kind_(kind), ended_early_(ended_early) {
  if (kind_ == Kind::TemporaryFile) {
    for (unsigned i = 0; i < kStoreFiles; ++i) files_.push_back(std::make_unique<File>());
  }
}

Result<std::uint64_t> PieceStore::append(std::string_view bytes) {
  if (kind_ == Kind::Memory) {
    std::lock_guard lock(memory_mutex_);
    const std::uint64_t at = memory_.size();
    memory_.append(bytes);
    return at;
  }
  // The first file free, from a different one each time; else the first tried.
  const unsigned first = next_.fetch_add(1, std::memory_order_relaxed) % kStoreFiles;
  for (unsigned k = 0; k <= kStoreFiles; ++k) {
    const unsigned index = (first + k) % kStoreFiles;
    File& slot = *files_[index];
    std::unique_lock lock(slot.mutex, std::defer_lock);
    if (k < kStoreFiles) {
      if (!lock.try_lock()) continue;
    } else {
      lock.lock();
    }
    auto at = slot.file.append(bytes);
    if (!at) return at.status();
    return (std::uint64_t{index} << kAddressShift) | at.value();
  }
  return Status::failure(ended_early_);
}

Status PieceStore::read(std::uint64_t address, std::size_t size, char* out) const {
  if (kind_ == Kind::Memory) {
    if (address + size > memory_.size()) return Status::failure(ended_early_);
    std::memcpy(out, memory_.data() + address, size);
    return Status::ok();
  }
  const std::size_t index = static_cast<std::size_t>(address >> kAddressShift);
  if (index >= files_.size()) return Status::failure(ended_early_);
  const TemporaryFile& file = files_[index]->file;
  const std::uint64_t at = address & kOffsetMask;
  std::size_t got = 0;
  while (got < size) {
    auto read = file.read_at(at + got, out + got, size - got);
    if (!read) return read.status();
    if (read.value() == 0) return Status::failure(ended_early_);
    got += read.value();
  }
  return Status::ok();
}

}  // namespace qv
