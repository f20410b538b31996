// Content type of an embedded file, chosen by its extension.
#pragma once

#include <string_view>

namespace qv {

// "text/javascript" for scripts, "text/html" for pages, ...; unknown extensions
// get "application/octet-stream".
std::string_view mime_type_for_path(std::string_view path);

}  // namespace qv
