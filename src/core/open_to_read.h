// Opening a source file for reading without waiting for a writer. Opening a
// named pipe waits until something opens it for writing, which may be never,
// and would hold the reading thread (and the load or export it serves) for
// good. Opened this way, a pipe that something writes to reads as before, and
// one that nothing writes to reads as empty.
#pragma once

namespace qv {

// Opens `path` read-only and close-on-exec, in blocking mode once open.
// Returns the descriptor, or -1 with errno set.
int open_to_read(const char* path);

}  // namespace qv
