#include "core/freed_memory.h"

#include <malloc.h>

namespace qv {

void give_back_freed_memory() {
  // Releases the free pages of every pool, not only the top of the main heap.
  malloc_trim(0);
}

void limit_allocator_pools() {
  // Without a cap the allocator makes up to eight pools per core, each
  // keeping what its threads freed.
  constexpr int kPools = 4;
  mallopt(M_ARENA_MAX, kPools);
  // Left to itself the allocator raises both thresholds below as it sees
  // large blocks freed, up to keeping 64 MiB free at the end of every pool:
  // malloc_trim gives back the free blocks inside the pools but never that
  // end, so each pool an export ran in stayed larger by up to that much.
  // Fixed, blocks up to 32 MiB still come from the pools (the largest the
  // allocator would choose itself), and a pool's free end past 16 MiB goes
  // back to the system as it is freed.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
}

}  // namespace qv
