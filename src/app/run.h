// Starts the program: assembles the shell (plugins, the command router, the
// set-up hook), builds the application context on a thread of its own and runs
// the event loop until the last window is gone. Every fatal start-up failure
// writes one line to standard error and ends the process with exit code 101.
#pragma once

namespace qv {

inline constexpr int kFatalExitCode = 101;

void run();

}  // namespace qv
