// The one handler of page calls to the program's own commands.
#pragma once

#include <cstdint>

#include "app/page_call.h"

namespace qv {

// Takes the call when its name is one of the program's commands (exact,
// case-sensitive) and answers it exactly once, now or later; returns false
// for any other name, leaving the call unanswered so that the caller fails it
// with "Command {} not found".
bool route_command(PageCall call);

// Tells the commands that a page is gone (reloaded or closed): what it had
// staged for an export that will never come is dropped.
void page_gone(std::uint64_t page);

}  // namespace qv
