// What the pages may call: the shell operations ("plugin:<plugin>|<command>")
// with the windows allowed to call each, and the scopes of the file-system
// plugin and of the link opener. Every page call must come from the program's
// own origin; the program's own commands need no entry of the table.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "core/result.h"
#include "shell/path_scope.h"
#include "shell/url_scope.h"

namespace qv {

// The origin the embedded pages are served from.
inline constexpr std::string_view kAppScheme = "qv";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "qv://localhost";

// "scheme://host[:port]" of an address, lower-cased scheme; empty when it has none.
std::string origin_of(std::string_view url);

struct Capability {
  std::map<std::string, std::set<std::string>, std::less<>> allowed;  // key -> window labels
  PathScope fs_scope;
  UrlScope opener_scope;

  // A call of `command` from a page at `page_url` shown in window `window_label`:
  // any call from a foreign origin fails; a shell operation fails unless its key is
  // in the table for that window.
  Status check_call(std::string_view command, std::string_view window_label, std::string_view page_url) const;
};

inline bool is_plugin_command(std::string_view command) { return command.starts_with("plugin:"); }

}  // namespace qv
