// Where a file really is on Windows: its full path, and the final path of an open file, links
// followed. A save replaces the file a link leads to, in that file's own
// folder, so it must know that folder from what it opened, never from the name it was given.
#pragma once

#include <windows.h>

#include <string>

namespace platform::win {

// The full path of `path`: ReplaceFileW takes no path relative to the working folder (wine answers
// ERROR_DIRECTORY). `path` unchanged when that cannot be told.
std::wstring FullPathOf(const std::wstring& path);

// Where the open file really is, links followed ("\\?\C:\folder\file"); empty when that cannot be
// told.
std::wstring FinalPath(HANDLE h);

// A final path as a message shows it, UTF-8 and without the "\\?\" that only the system reads.
std::string PathForMessage(const std::wstring& path);

}  // namespace platform::win
