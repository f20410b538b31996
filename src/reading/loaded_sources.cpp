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
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// Loading and exporting run on different worker threads.
std::mutex registry_mutex;
std::unordered_map<std::string, std::optional<FileStamp>>& registry() {
  static std::unordered_map<std::string, std::optional<FileStamp>> loaded;
  return loaded;
}

}  // namespace

void remember_loaded_source(const std::string& path) {
  std::optional<FileStamp> stamp = stamp_of(path);
  std::lock_guard lock(registry_mutex);
  registry()[path] = stamp;
}

Status check_loaded_source(const std::string& path) {
  std::optional<FileStamp> loaded;
  {
    std::lock_guard lock(registry_mutex);
    auto found = registry().find(path);
    if (found == registry().end()) return Status::ok();
    loaded = found->second;
  }
  const std::optional<FileStamp> now = stamp_of(path);
  if (!now) return Status::failure(reader_texts::loaded_source_gone(path));
  if (!loaded || !(*now == *loaded)) return Status::failure(reader_texts::loaded_source_changed(path));
  return Status::ok();
}

}  // namespace qv
