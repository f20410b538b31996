/*
 * Sizes worker pools from the hardware and runs indexed work on one new thread per index.
 */
#include "core/ordered_pieces.h"

#include <algorithm>

namespace qv {

std::size_t default_piece_workers() {
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency() returns 0 when the count is unknown; the clamp makes that 1.
  return std::clamp<std::size_t>(hardware, 1, 8);
}

void run_on_threads(std::size_t count, const std::function<void(std::size_t k)>& work) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (std::size_t k = 0; k < count; ++k) threads.emplace_back(work, k);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace qv
