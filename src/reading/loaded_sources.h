// The files "read_excel" loaded, each with the size and modification time it
// had when loading began, so that an export reading rows past the page's can
// tell that the file on disk is still the one the page shows.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace qv {

// Remembers `path` (exactly as the page passed it) as it is on disk now.
void remember_loaded_source(const std::string& path);

// Remembers that loading `path` met a record past the page's rows that the
// reader could not read (its text `reader_text`), so that an export needing
// those rows fails instead of quietly ending where the count ended.
void remember_unreadable_rows(const std::string& path, std::string reader_text);

// The reader's text remembered by remember_unreadable_rows for `path` since
// it was last loaded, if any.
std::optional<std::string> unreadable_rows_of(const std::string& path);

// Success when `path` was not loaded in this run (nothing to compare with) or
// is unchanged since; otherwise a failure naming the file and asking the user
// to load it again.
Status check_loaded_source(const std::string& path);

// Success when `path` was not loaded in this run, is no longer there, or is
// unchanged since; a failure naming the file when it is there but changed.
// For a caller that reads the whole file again and has its own way with a
// file that is gone.
Status check_present_source_unchanged(const std::string& path);

}  // namespace qv
