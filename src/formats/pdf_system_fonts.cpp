/*
 * Lists the regular Noto faces in kNotoFolder, sorted by noto_group and then by name, and appends
 * those of kLastFiles that exist as regular files. Both filesystem calls take an error_code, so a
 * missing or unreadable folder or file is skipped without an exception.
 */
#include "formats/pdf_system_fonts.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qv {
namespace {

constexpr const char* kNotoFolder = "/usr/share/fonts/truetype/noto";
constexpr const char* kLastFiles[] = {
    "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
    "/usr/share/fonts/truetype/hanazono/HanaMinA.ttf",
    "/usr/share/fonts/truetype/hanazono/HanaMinB.ttf",
};

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Noto Sans first (the plainest design of a script), then Noto Serif, then
// the rest (Kufi, Naskh, Rashi, ...).
int noto_group(const std::string& name) {
  // rfind at position 0 is a prefix test: "NotoSansThai-Regular.ttf" gives 0.
  if (name.rfind("NotoSans", 0) == 0) return 0;
  if (name.rfind("NotoSerif", 0) == 0) return 1;
  return 2;
}

}  // namespace

std::vector<std::string> pdf_system_fallback_files() {
  std::vector<std::string> names;
  std::error_code error;
  // An error while iterating ends the loop but keeps the names found so far.
  for (std::filesystem::directory_iterator it(kNotoFolder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("Noto", 0) == 0 && ends_with(name, "-Regular.ttf")) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int group_a = noto_group(a), group_b = noto_group(b);
    // NotoSansThai, then NotoSerifThai, then NotoKufiArabic.
    return group_a != group_b ? group_a < group_b : a < b;
  });
  std::vector<std::string> files;
  for (const std::string& name : names) files.push_back(std::string(kNotoFolder) + "/" + name);
  for (const char* file : kLastFiles) {
    if (std::filesystem::is_regular_file(file, error)) files.emplace_back(file);
  }
  return files;
}

}  // namespace qv
