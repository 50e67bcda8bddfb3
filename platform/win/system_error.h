// The system's error codes, as the Win32 backend reports them; seen only by the Win32 backend.
#pragma once

#include <windows.h>

#include <system_error>

namespace platform::win {

// `code` (from GetLastError) in a category whose message() is the system's description in UTF-8,
// as every message of the program is: the standard system category describes it in the ANSI code
// page (Russian text in Windows-1251 on a Russian system).
std::error_code SystemError(DWORD code);

}  // namespace platform::win
