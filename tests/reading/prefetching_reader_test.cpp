/*
 * Checks PrefetchingReader against a made-up stream whose byte at position p is p % 251, handed
 * out in short reads. One test reads up to the zero-length end block, or up to the read failure,
 * and compares the bytes. The other test keeps handles from hold() past later next calls and drops
 * them on other threads, checking that each held block still has its bytes.
 */
#include "reading/xlsx/prefetching_reader.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <thread>

namespace qv {
namespace {

// A stream of `size` numbered bytes, given in reads of uneven length; it
// fails after `fail_after` bytes when that is set.
PrefetchingReader::ReadFunction numbered_bytes(std::size_t size, std::size_t fail_after = SIZE_MAX) {
  // The count lives in a shared_ptr because the lambda captures by value and is not mutable; this
  // also lets copies of the function share one position.
  auto given = std::make_shared<std::size_t>(0);
  return [=](char* out, std::size_t capacity) -> Result<std::size_t> {
    if (*given >= fail_after) return Status::failure("read failed");
    // Reads are 1 to 5 bytes long, from 1 + given % 5. Positions 0, 1, 3 and 7 yield 1, 2, 4 and 3
    // bytes, and the cycle repeats every 10.
    const std::size_t n = std::min({capacity, size - *given, 1 + *given % 5});
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((*given + i) % 251);
    *given += n;
    return n;
  };
}

std::string numbered(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(i % 251);
  return bytes;
}

TEST(PrefetchingReader, HandsOverEveryByteInOrderThenTheFailure) {
  for (std::size_t blocks : {1, 2, 3, 5}) {
    PrefetchingReader reader(numbered_bytes(3000), 4, blocks);
    std::string got;
    for (;;) {
      auto block = reader.next();
      ASSERT_TRUE(block) << block.message();
      if (block.value().second == 0) break;
      got.append(block.value().first, block.value().second);
    }
    EXPECT_EQ(got, numbered(3000)) << blocks;
  }
  PrefetchingReader failing(numbered_bytes(3000, 1000), 8, 3);
  std::string got;
  for (;;) {
    auto block = failing.next();
    if (!block) {
      EXPECT_EQ(block.message(), "read failed");
      break;
    }
    // No end block may come before the failure.
    ASSERT_NE(block.value().second, 0u);
    got.append(block.value().first, block.value().second);
  }
  EXPECT_EQ(got, numbered(1000));
}

TEST(PrefetchingReader, BlocksHeldAndLetGoOnOtherThreadsStayIntact) {
  // The caller keeps some blocks past its next call and lets them go on
  // other threads, as the piece parsers do; no block is refilled while held.
  PrefetchingReader reader(numbered_bytes(6000), 16, 4);
  std::deque<std::pair<std::shared_ptr<const void>, std::string>> held;
  std::vector<std::thread> letting_go;
  std::string got;
  for (int i = 0;; ++i) {
    auto block = reader.next();
    ASSERT_TRUE(block) << block.message();
    const auto [data, size] = block.value();
    if (size == 0) break;
    got.append(data, size);
    // Every third block is kept, along with a copy of its bytes for later comparison.
    if (i % 3 != 0) continue;
    if (auto hold = reader.hold()) held.emplace_back(hold, std::string(data, size));
    // Once more than two blocks are kept, the oldest goes to a new thread, which compares its
    // bytes with the copy and then drops the hold.
    if (held.size() > 2) {
      auto [hold, copy] = std::move(held.front());
      held.pop_front();
      const auto* bytes = static_cast<const char*>(hold.get());
      letting_go.emplace_back([hold = std::move(hold), copy = std::move(copy), bytes]() mutable {
        EXPECT_EQ(std::string(bytes, copy.size()), copy);
        hold.reset();
      });
    }
  }
  for (auto& thread : letting_go) thread.join();
  for (auto& [hold, copy] : held) EXPECT_EQ(std::string(static_cast<const char*>(hold.get()), copy.size()), copy);
  held.clear();
  EXPECT_EQ(got, numbered(6000));
}

}  // namespace
}  // namespace qv
