// The folders that the page's file-system operations may touch.
//
// Entries are "<base>" (the folder itself) or "<base>/**" (anything at any depth
// below it); a base is a special-folder variable ($HOME, $DESKTOP, $DOCUMENT,
// $DOWNLOAD) or an absolute path. Paths are compared in canonical form: "." and
// ".." removed by the text alone first, then the part that exists resolved
// through its symbolic links, the part that does not exist kept as it is, so
// neither ".." nor a link leaves a folder. A path through a dangling link or a
// part that cannot be looked at has no canonical form and is never allowed.
// An entry whose special folder is unknown is skipped, and a base that
// resolves to "/" is skipped too, so the scope never widens to the whole disk.
// Files picked in the save dialog are granted one by one for the rest of the run.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Resolves "$HOME" and the like; nothing for an unknown or unavailable folder.
using SpecialFolderLookup = std::function<std::optional<std::filesystem::path>(std::string_view variable)>;

// The platform's folders (GLib's user directories).
std::optional<std::filesystem::path> platform_special_folder(std::string_view variable);

class PathScope {
 public:
  PathScope() = default;
  PathScope(const std::vector<std::string>& allow_entries, const SpecialFolderLookup& lookup);

  bool allows(const std::filesystem::path& path) const { return allows_canonical(canonical_form(path)); }
  // For a path already in canonical form, to write where the check looked.
  bool allows_canonical(const std::filesystem::path& canonical) const;
  void grant_file(const std::filesystem::path& path);

  // Canonical form used for matching; empty for a relative or empty path and
  // for one that has none (see above).
  static std::filesystem::path canonical_form(const std::filesystem::path& path);

 private:
  struct Rule {
    std::filesystem::path base;
    bool recursive;
  };
  std::vector<Rule> rules_;
  std::vector<std::filesystem::path> granted_files_;
};

}  // namespace qv
