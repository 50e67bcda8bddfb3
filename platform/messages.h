// The program's messages to the user, on standard error.
#pragma once

#include <string_view>

namespace platform {

// Writes `text`, in the system's narrow form (the bytes of file names on POSIX, the ANSI code page
// on Windows, as the program's file names are), to standard error at once. On Windows a console
// shows it as the characters it stands for, and anywhere else (a file, a pipe) it is UTF-8 with
// CR LF line ends, as all the program's text is there.
void WriteStandardError(std::string_view text);

}  // namespace platform
