/*
 * Maps an existing destination's st_mode to a refusal naming the path when it is a named pipe or a
 * socket; any other type gets none.
 */
#include "core/special_files.h"

#include <sys/stat.h>

namespace qv {

std::optional<std::string> special_file_refusal(std::string_view path, mode_t mode) {
  const char* kind = nullptr;
  if (S_ISFIFO(mode)) {
    kind = "a named pipe";
  } else if (S_ISSOCK(mode)) {
    kind = "a socket";
  } else {
    return std::nullopt;
  }
  return "Cannot write to " + std::string(path) + ": it is " + kind + ", not a regular file";
}

}  // namespace qv
