// Turns one path the user added into the spreadsheet files it stands for.
//
// A path naming a regular file (links followed) gives itself, exactly as
// given, when its extension is wanted, else nothing. Anything else is walked
// as a folder: depth first, each folder's entries in the order the file system
// lists them, a folder's entry before its contents. The given path is followed
// when it is a link to a folder; links met below it are never entered, so the
// walk cannot loop. Every entry that cannot be read is skipped and the walk
// goes on. An entry is kept when it names a regular file (links followed, the
// link's own path kept) with a wanted extension and its path is valid UTF-8;
// kept paths are the given path joined with the entry's relative path by "/".
//
// Wanted extensions, compared case-insensitively: "xlsx", "xls", "csv". The
// extension is what follows the last point of the last path component; a
// name whose only point is its first character has none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

std::vector<std::string> scan_for_spreadsheets(const std::string& path);

// Whether a file name (one path component) has a wanted extension.
bool has_spreadsheet_extension(std::string_view file_name);

}  // namespace qv
