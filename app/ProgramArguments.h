// What the Qt program does with its arguments before any window: hands them to the commands every
// front-end shares (commandline/ProgramCommands.h), then, where it goes on to open its windows,
// checks for a display (a one-line message where there is none, or where it does not answer: the
// check runs beside the toolkit's start) and picks the toolkit's platform.
#pragma once

#include <optional>
#include <vector>

// The exit code when the program must end here; nothing when it goes on to open its windows.
std::optional<int> HandleProgramArguments(int argc, char** argv);

// The arguments for the toolkit: the program's own, plus the X platform picked where X is
// there, so that the environment the started programs inherit stays as it was.
std::vector<char*> ToolkitArguments(int argc, char** argv);

// Before the toolkit starts: its notices go to standard error as ever, but for the one about a
// folder the program does not use (XDG_RUNTIME_DIR not set).
void QuietenToolkitNotices();

// A second start asks the running strip only once its own display is known to answer, as a first
// start would have said it does not: ends the program with that line where it does not.
void RequireAnsweringDisplay();

// The toolkit has connected to the display: from here on the display check is no longer the
// start's.
void ToolkitStarted();
