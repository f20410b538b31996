/*
 * Keeps a buffer's bytes in a memory tail until it reaches the limit, then appends the whole tail
 * to the temporary file as one chunk that records its place in both the buffer and the file. read
 * serves a range from the chunks in order and then from the tail. SpoolReader draws windows of at
 * least kReadWindowBytes through read and hands out views into them.
 */
#include "formats/spool_buffer.h"

#include <algorithm>
#include <cstring>

namespace qv {
namespace {

// No buffer holds less than this in memory before it spills, however many columns share the budget.
constexpr std::size_t kSmallestLimit = 4u << 10;
// A reader takes at least this much of a buffer at a time.
constexpr std::size_t kReadWindowBytes = 1u << 20;

}  // namespace

Status SpoolBuffer::spill_if_over(TemporaryFile& file, std::size_t limit) {
  // A limit of 0 never spills. Otherwise the tail spills once it holds limit bytes, so a chunk can
  // exceed the limit by the size of one append.
  if (limit == 0 || tail_.size() < limit) return Status::ok();
  auto at = file.append(tail_);
  if (!at) return at.status();
  // Chunks tile [0, spooled_) in buffer order without gaps, which the upper_bound search in read
  // relies on.
  chunks_.push_back({spooled_, at.value(), tail_.size()});
  spooled_ += tail_.size();
  tail_.clear();
  return Status::ok();
}

Status SpoolBuffer::append(std::string_view bytes, TemporaryFile& file, std::size_t limit) {
  tail_.append(bytes);
  return spill_if_over(file, limit);
}

Status SpoolBuffer::read(const TemporaryFile& file, std::uint64_t offset, std::size_t size, std::string& out) const {
  out.resize(size);
  std::size_t done = 0;
  // The first chunk that ends after `offset`.
  auto chunk = std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                                [](std::uint64_t at, const Chunk& c) { return at < c.start + c.size; });
  while (done < size && chunk != chunks_.end()) {
    const std::uint64_t at = offset + done;
    const std::uint64_t within = at - chunk->start;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, chunk->size - within));
    std::size_t got = 0;
    while (got < take) {
      auto read = file.read_at(chunk->file_offset + within + got, out.data() + done + got, take - got);
      if (!read) return read.status();
      if (read.value() == 0) return Status::failure("I/O error: the temporary file ended early");
      got += read.value();
    }
    done += take;
    ++chunk;
  }
  if (done < size) {
    // Once the chunks are exhausted, the rest lies in the tail, which starts at buffer offset
    // spooled_.
    const std::uint64_t within = offset + done - spooled_;
    if (within + (size - done) > tail_.size()) return Status::failure("I/O error: a read past a buffer's end");
    std::memcpy(out.data() + done, tail_.data() + within, size - done);
  }
  return Status::ok();
}

Result<std::string_view> SpoolReader::take(std::size_t size) {
  // A refill keeps the unread bytes at the window's front and reads at least kReadWindowBytes
  // more, clipped to what the buffer still holds; views handed out earlier go stale.
  if (at_ + size > window_.size()) {
    const std::uint64_t left = buffer_.size() - next_;
    const std::size_t kept = window_.size() - at_;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max(size - kept, kReadWindowBytes)));
    std::string more;
    if (Status read = buffer_.read(file_, next_, want, more); !read) return read;
    window_.erase(0, at_);
    window_ += more;
    at_ = 0;
    next_ += want;
    // If fewer bytes remained than were asked for, the window stays short and the take fails.
    if (size > window_.size()) return Status::failure("I/O error: a spooled buffer ended early");
  }
  const std::string_view bytes(window_.data() + at_, size);
  at_ += size;
  return bytes;
}

}  // namespace qv
