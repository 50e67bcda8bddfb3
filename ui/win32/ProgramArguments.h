// What favscripts.exe does with its command line before any window: the commands every
// front-end shares (forms/ProgramCommands.h), written to the console it was started from.
#pragma once

#include <optional>

// The exit code when the program must end here; nothing when there are no arguments and the
// windows open.
std::optional<int> HandleProgramArguments();
