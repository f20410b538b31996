/*
 * Picks a content type from the extension of a path's last part: the text after the last dot,
 * lowercased and looked up in a fixed table of 19 entries, with "application/octet-stream" when
 * there is no extension or no match.
 */
#include "shell/mime_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace qv {

std::string_view mime_type_for_path(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes{{
      {"html", "text/html"},       {"htm", "text/html"},        {"js", "text/javascript"},
      {"mjs", "text/javascript"},  {"css", "text/css"},         {"svg", "image/svg+xml"},
      {"png", "image/png"},        {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},        {"webp", "image/webp"},      {"ico", "image/x-icon"},
      {"json", "application/json"}, {"map", "application/json"}, {"wasm", "application/wasm"},
      {"woff", "font/woff"},       {"woff2", "font/woff2"},     {"ttf", "font/ttf"},
      {"txt", "text/plain"},
  }};
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder, so "/a.b/file" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  // Lowercased so that "/INDEX.HTML" gives "text/html". "/file." yields an empty extension, which
  // matches nothing, and "/x.js.map" yields "map".
  std::string extension(path.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace qv
