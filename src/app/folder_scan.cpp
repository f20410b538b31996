#include "app/folder_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>

namespace qv {

namespace {

std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_regular_file(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      if (byte == 0xE0) low = 0xA0;
      if (byte == 0xED) high = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      if (byte == 0xF0) low = 0x90;
      if (byte == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

struct Entry {
  std::string name;
  unsigned char type;  // d_type; DT_UNKNOWN when the file system does not say
};

// The entries of one folder in the order the file system lists them, read
// whole so that no folder stays open while the walk goes deeper; nothing when
// the folder cannot be opened. An entry that fails to be read ends the list.
std::vector<Entry> list_folder(const std::string& path) {
  std::vector<Entry> entries;
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return entries;
  while (const dirent* entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    entries.push_back({entry->d_name, entry->d_type});
  }
  closedir(folder);
  return entries;
}

std::string join(const std::string& base, const std::string& name) {
  if (base.empty() || base.back() == '/') return base + name;
  return base + "/" + name;
}

// One folder being walked: its path as it will be kept, its entries, and the
// next entry to visit.
struct Frame {
  std::string path;
  std::vector<Entry> entries;
  bool valid_text;  // the whole path is valid UTF-8
  std::size_t next = 0;
};

}  // namespace

bool has_spreadsheet_extension(std::string_view file_name) {
  const auto point = file_name.find_last_of('.');
  if (point == std::string_view::npos || point == 0) return false;
  std::string extension(file_name.substr(point + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == "xlsx" || extension == "xls" || extension == "csv";
}

std::vector<std::string> scan_for_spreadsheets(const std::string& path) {
  std::vector<std::string> kept;
  if (is_regular_file(path)) {
    const std::string_view name = last_component(path);
    if (name != ".." && has_spreadsheet_extension(name)) kept.push_back(path);
    return kept;
  }

  // An explicit stack rather than recursion: the depth of a tree has no limit.
  std::vector<Frame> stack;
  stack.push_back({path, list_folder(path), is_valid_utf8(path)});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    const Entry& entry = frame.entries[frame.next++];
    std::string entry_path = join(frame.path, entry.name);

    unsigned char type = entry.type;
    if (type == DT_UNKNOWN) {
      struct stat info;
      if (lstat(entry_path.c_str(), &info) != 0) continue;  // vanished: skip it
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    const bool valid_text = frame.valid_text && is_valid_utf8(entry.name);
    if (type == DT_DIR) {
      std::vector<Entry> inner = list_folder(entry_path);
      // `frame` and `entry` are not used past this point: the push may move them.
      stack.push_back({std::move(entry_path), std::move(inner), valid_text});
      continue;
    }
    if (type != DT_REG && type != DT_LNK) continue;
    if (!valid_text || !has_spreadsheet_extension(entry.name)) continue;
    if (is_regular_file(entry_path)) kept.push_back(std::move(entry_path));
  }
  return kept;
}

}  // namespace qv
