// The program's messages to the user, on standard error. A message is text in UTF-8 (on POSIX,
// the bytes of the file names it names, as they are): the collection's text it quotes is UTF-8,
// and so are the file names and the system's descriptions of errors the platform layer gives
// for messages (platform::FullPath, the error codes it returns).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A name or an argument in the system's narrow form (the bytes of a file name on POSIX, the ANSI
// code page on Windows) as a message's text.
std::string MessageText(std::string_view systemText);

// Writes `text` to standard error at once. On Windows a console shows it as the characters it is,
// and anywhere else (a file, a pipe) it is UTF-8 with CR LF line ends.
void WriteStandardError(std::string_view text);

}  // namespace platform
