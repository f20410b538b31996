// The one handler of page calls to the program's own commands.
#pragma once

#include "app/page_call.h"

namespace qv {

// Takes the call when its name is one of the program's commands (exact,
// case-sensitive) and answers it exactly once, now or later; returns false
// for any other name, leaving the call unanswered so that the caller fails it
// with "Command {} not found".
bool route_command(PageCall call);

}  // namespace qv
