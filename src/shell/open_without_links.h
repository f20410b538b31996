// Opening a file for writing at a path that the file-system scope has checked
// in canonical form, without following a symbolic link anywhere on the way:
// each folder is opened from the one before it and may not be a link, nor
// may the file itself. A link swapped in after the check fails the open
// instead of leading the write elsewhere.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace qv {

// Creates or truncates the file at `canonical` (absolute, its folders free of
// links) and gives its descriptor. A named pipe or socket there is refused
// (core/special_files.h). Failure: the I/O error's text or the refusal.
Result<int> open_for_writing_without_links(const std::filesystem::path& canonical);

}  // namespace qv
