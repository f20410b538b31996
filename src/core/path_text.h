// Paths as the page sends them. Every system call ends a path at its first
// NUL, so a path holding one would name another file than the one sent (and
// a walk that joins names to it would list the same folder again and again):
// every command and plugin operation refuses such a path.
#pragma once

#include <string_view>

namespace qv {

inline bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace qv
