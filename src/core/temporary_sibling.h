// The temporary files an AtomicFile writes beside its target, and what is
// left of them when the program that wrote one was killed.
//
// A temporary file is named ".{target's name}.{10 random characters}.qv-part"
// and stays locked (flock) by its writer while it is open. A later write
// into the same folder removes such a file once its lock is free and it has
// not changed for a while: its writer is gone. A file of another program, or
// one still being written, has another name or a held lock and stays.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// A new path for a temporary file beside the file named `base` in `folder`
// (empty, or ending in a slash). The base is cut to 200 bytes so that the
// name stays within the file system's limit.
std::string temporary_sibling_path(const std::string& folder, std::string base);

// Whether `name` (no folder) has the form temporary_sibling_path gives.
bool is_temporary_sibling_name(std::string_view name);

// Takes the writer's lock on a temporary file just created; false when the
// file system has no locks (the file is then never taken for stale).
bool lock_temporary_sibling(int fd);

// Removes the temporary files in `folder` whose writer is gone: a regular
// file of the name above, unchanged for kStaleAfterSeconds, whose lock can
// be taken. Failures are ignored: what cannot be removed stays.
inline constexpr long kStaleAfterSeconds = 120;
void remove_stale_temporary_siblings(const std::string& folder);

}  // namespace qv
