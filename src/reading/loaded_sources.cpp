/*
 * Keeps one entry per loaded path in a map shared across threads and guarded by a mutex. An entry
 * holds the file's size and modification time at load, plus the reader's text for rows past the
 * page that could not be read. Later checks take a fresh stat and compare it with the stored stamp
 * to report the file as gone or changed. remember_unreadable_rows only updates an existing entry,
 * so remember_loaded_source must run first.
 */
#include "reading/loaded_sources.h"

#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "reading/reader_texts.h"

namespace qv {
namespace {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const std::string& path) {
  struct stat info {};
  // A failed stat gives no stamp.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Same size and the same modification time, to the nanosecond, count as unchanged.
  return FileStamp{static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

struct LoadedSource {
  std::optional<FileStamp> stamp;
  // The reader's text when loading met a record past the page's rows that
  // it could not read; the rows counted end there.
  std::optional<std::string> unreadable_rows;
};

// Loading and exporting run on different worker threads.
std::mutex registry_mutex;
std::unordered_map<std::string, LoadedSource>& registry() {
  static std::unordered_map<std::string, LoadedSource> loaded;
  return loaded;
}

}  // namespace

void remember_loaded_source(const std::string& path) {
  // The stat runs before locking, and the new entry replaces any earlier one, clearing its
  // unreadable-rows text.
  std::optional<FileStamp> stamp = stamp_of(path);
  std::lock_guard lock(registry_mutex);
  registry()[path] = LoadedSource{stamp, std::nullopt};
}

void remember_unreadable_rows(const std::string& path, std::string reader_text) {
  std::lock_guard lock(registry_mutex);
  auto found = registry().find(path);
  // A path never remembered as loaded drops the text.
  if (found != registry().end()) found->second.unreadable_rows = std::move(reader_text);
}

std::optional<std::string> unreadable_rows_of(const std::string& path) {
  std::lock_guard lock(registry_mutex);
  auto found = registry().find(path);
  if (found == registry().end()) return std::nullopt;
  return found->second.unreadable_rows;
}

namespace {

enum class SourceState { NotLoaded, Unchanged, Changed, Gone };

SourceState loaded_source_state(const std::string& path) {
  std::optional<FileStamp> loaded;
  {
    std::lock_guard lock(registry_mutex);
    auto found = registry().find(path);
    if (found == registry().end()) return SourceState::NotLoaded;
    // The stamp is copied under the lock, and the file is stat'ed after the lock is released.
    loaded = found->second.stamp;
  }
  const std::optional<FileStamp> now = stamp_of(path);
  if (!now) return SourceState::Gone;
  // A file that could not be stat'ed at load but exists now counts as changed.
  if (!loaded || !(*now == *loaded)) return SourceState::Changed;
  return SourceState::Unchanged;
}

}  // namespace

Status check_loaded_source(const std::string& path) {
  switch (loaded_source_state(path)) {
    case SourceState::Gone: return Status::failure(reader_texts::loaded_source_gone(path));
    case SourceState::Changed: return Status::failure(reader_texts::loaded_source_changed(path));
    // A path never loaded passes the check.
    case SourceState::NotLoaded:
    case SourceState::Unchanged: break;
  }
  return Status::ok();
}

Status check_present_source_unchanged(const std::string& path) {
  // Only a changed file fails here; a missing or never-loaded one passes.
  if (loaded_source_state(path) == SourceState::Changed) {
    return Status::failure(reader_texts::loaded_workbook_changed(path));
  }
  return Status::ok();
}

}  // namespace qv
