// What the program does with its arguments before any window: the commands every front-end
// shares (forms/ProgramCommands.h), and a one-line message where there is no display to show on.
#pragma once

#include <optional>
#include <vector>

// The exit code when the program must end here; nothing when it goes on to open its windows.
std::optional<int> HandleProgramArguments(int argc, char** argv);

// The arguments for the toolkit: the program's own, plus the X platform picked where X is
// there, so that the environment the started programs inherit stays as it was.
std::vector<char*> ToolkitArguments(int argc, char** argv);
