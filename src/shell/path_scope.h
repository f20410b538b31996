// The folders that the page's file-system operations may touch.
//
// Entries are "<base>" (the folder itself) or "<base>/**" (anything at any depth
// below it); a base is a special-folder variable ($HOME, $DESKTOP, $DOCUMENT,
// $DOWNLOAD) or an absolute path. Paths are compared in canonical form (absolute,
// symbolic links of existing parts resolved, "." and ".." removed), so ".." can't
// leave a folder. An entry whose special folder is unknown is skipped, and a base
// that resolves to "/" is skipped too, so the scope never widens to the whole disk.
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

  bool allows(const std::filesystem::path& path) const;
  void grant_file(const std::filesystem::path& path);

  // Canonical form used for matching; empty for a relative or empty path.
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
