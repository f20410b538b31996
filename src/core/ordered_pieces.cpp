#include "core/ordered_pieces.h"

#include <algorithm>

namespace qv {

std::size_t default_piece_workers() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(hardware, 1, 8);
}

}  // namespace qv
