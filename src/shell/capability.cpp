/*
 * Decides whether a page call may run. origin_of reduces a page address to its scheme and
 * authority. Capability::check_call compares that with the program's origin and then looks plugin
 * commands up in the allow table.
 */
#include "shell/capability.h"

#include <cctype>

#include "shell/shell_texts.h"

namespace qv {

std::string origin_of(std::string_view url) {
  const size_t separator = url.find("://");
  if (separator == std::string_view::npos || separator == 0) return {};
  std::string origin;
  for (char c : url.substr(0, separator)) origin += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t host_start = separator + 3;
  const size_t host_end = url.find_first_of("/?#", host_start);
  std::string_view authority = url.substr(host_start, host_end == std::string_view::npos ? url.npos : host_end - host_start);
  // An address with user information is never taken for one of ours.
  if (authority.find('@') != std::string_view::npos) return {};
  origin += "://";
  origin += authority;
  return origin;
}

Status Capability::check_call(std::string_view command, std::string_view window_label,
                              std::string_view page_url) const {
  const std::string origin = origin_of(page_url);
  if (origin != kAppOrigin) return Status::failure(texts::foreign_origin(origin.empty() ? page_url : origin));
  // Commands without the "plugin:" prefix pass once the origin matches.
  if (!is_plugin_command(command)) return Status::ok();
  const auto entry = allowed.find(command);
  if (entry == allowed.end() || !entry->second.contains(std::string(window_label))) {
    return Status::failure(texts::command_not_allowed(command, window_label));
  }
  return Status::ok();
}

}  // namespace qv
