// Gives the memory that freed blocks leave in the allocator's pools back to
// the system. An export holds a lot for a short time, on whichever worker
// thread ran it, and the allocator keeps a pool per thread: without this,
// every export would leave the program larger by what it freed.
#pragma once

namespace qv {

// Call once the large data of a job is freed. Cheap when little is free.
void give_back_freed_memory();

// Caps the allocator's pools at a few, shared by all threads, so that what
// one job freed is reused by the next whichever thread runs it. Call at the
// start of the program, before any thread starts.
void limit_allocator_pools();

}  // namespace qv
