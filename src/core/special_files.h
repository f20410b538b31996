// Destinations that exist but are named pipes or sockets. Opening a pipe for
// writing waits for a reader that may never come, and a socket cannot be
// opened at all, so every writer refuses both at once with a text that names
// the path. Regular files, folders (which fail with the system's own text)
// and devices (/dev/null, /dev/full) are left to the writer.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The refusal for an existing destination of file type `mode` (st_mode), or
// nothing when it may be written.
std::optional<std::string> special_file_refusal(std::string_view path, mode_t mode);

}  // namespace qv
