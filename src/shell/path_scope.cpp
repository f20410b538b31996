#include "shell/path_scope.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace qv {
namespace fs = std::filesystem;

std::optional<fs::path> platform_special_folder(std::string_view variable) {
  const char* folder = nullptr;
  if (variable == "$HOME") {
    folder = g_get_home_dir();
  } else if (variable == "$DESKTOP") {
    folder = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
  } else if (variable == "$DOCUMENT") {
    folder = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  } else if (variable == "$DOWNLOAD") {
    folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  }
  if (!folder || !*folder) return std::nullopt;
  return fs::path(folder);
}

fs::path PathScope::canonical_form(const fs::path& path) {
  if (path.empty() || !path.is_absolute()) return {};
  // ".." goes by the text alone, before any link is looked at, so it can
  // never climb out of a folder that a link stands for.
  const fs::path lexical = path.lexically_normal();
  fs::path existing = lexical.root_path();
  fs::path missing;
  for (const fs::path& part : lexical.relative_path()) {
    if (part.empty()) continue;  // a trailing separator
    if (!missing.empty()) {
      missing /= part;
      continue;
    }
    const fs::path next = existing / part;
    struct stat info;
    if (stat(next.c_str(), &info) == 0) {
      existing = next;
      continue;
    }
    // Not knowing where the rest leads (no access, a link loop, a file taken
    // for a folder) or a dangling link, whose write would land where it
    // points: neither has a canonical form.
    if (errno != ENOENT || lstat(next.c_str(), &info) == 0) return {};
    missing = part;
  }
  char* resolved = realpath(existing.c_str(), nullptr);
  if (resolved == nullptr) return {};
  fs::path canonical(resolved);
  std::free(resolved);
  if (!missing.empty()) canonical /= missing;
  return canonical;
}

PathScope::PathScope(const std::vector<std::string>& allow_entries, const SpecialFolderLookup& lookup) {
  for (const std::string& entry : allow_entries) {
    std::string_view text = entry;
    bool recursive = false;
    if (text.size() >= 3 && text.substr(text.size() - 3) == "/**") {
      recursive = true;
      text.remove_suffix(3);
    }
    std::optional<fs::path> base;
    if (!text.empty() && text.front() == '$') {
      const size_t slash = text.find('/');
      base = lookup(text.substr(0, slash));
      if (base && slash != std::string_view::npos) *base /= fs::path(std::string(text.substr(slash + 1)));
    } else {
      base = fs::path(std::string(text));
    }
    if (!base) continue;
    fs::path canonical = canonical_form(*base);
    if (canonical.empty() || canonical == canonical.root_path()) continue;
    rules_.push_back({canonical, recursive});
  }
}

bool PathScope::allows_canonical(const fs::path& canonical) const {
  if (canonical.empty()) return false;
  for (const fs::path& file : granted_files_) {
    if (canonical == file) return true;
  }
  for (const Rule& rule : rules_) {
    if (canonical == rule.base) return true;
    if (!rule.recursive) continue;
    auto [base_end, path_it] = std::mismatch(rule.base.begin(), rule.base.end(), canonical.begin(), canonical.end());
    if (base_end == rule.base.end() && path_it != canonical.end()) return true;
  }
  return false;
}

void PathScope::grant_file(const fs::path& path) {
  const fs::path canonical = canonical_form(path);
  if (!canonical.empty()) granted_files_.push_back(canonical);
}

}  // namespace qv
