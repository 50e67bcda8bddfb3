// Processes: where our own executable lives, and starting another program.
#pragma once

#include <string>

namespace platform {

// The full path of the running executable, in the system's narrow form; empty if unknown.
std::string ExecutablePath();

// Starts exactly the executable at `path`, with no arguments, no shell and no splitting into
// words, detached from us: we neither wait for it nor leave a zombie behind. A relative path is
// taken from the working directory. Returns false when nothing was started: an empty path, one
// holding a NUL byte, no such file, a folder, no permission to run it, a file the system cannot
// start (a script without "#!").
bool LaunchDetached(const std::string& path);

}  // namespace platform
