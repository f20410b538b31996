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
}

}  // namespace qv
