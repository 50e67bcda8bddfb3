// What favscripts.exe does with its command line before any window: the commands every
// front-end shares (commandline/ProgramCommands.h), written to the console it was started from.
#pragma once

#include <optional>

// The exit code when the program must end here; nothing when there are no arguments and the
// windows open.
std::optional<int> HandleProgramArguments();

namespace platform {
class StripLock;
}
// One strip per folder and user: where a strip of this user's runs in this folder already, asks
// it to show itself, says so in one line (on the console it was started from) and gives the exit
// code; nothing when this program, now holding `lock`, is to be the folder's strip.
std::optional<int> ShowRunningStrip(platform::StripLock& lock);
