// How a second start on Windows finds the strip of its folder: the strip's window carries a mark
// named after the user and the folder, and answers a message of the program's own by showing
// itself; seen by the Win32 front-end and backend.
#pragma once

#include <windows.h>

#include <string>

namespace platform::win {

// Marks `window` as the strip of `folder`, until it is unmarked (before it is destroyed).
void MarkStripWindow(HWND window, const std::string& folder);
void UnmarkStripWindow(HWND window, const std::string& folder);
// The message a strip answers with TRUE (DWLP_MSGRESULT) once it has shown itself.
UINT ShowStripMessage();

}  // namespace platform::win
