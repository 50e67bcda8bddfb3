// The file a dialog's choice stands for. A dialog shows file names as text; the system may name
// files otherwise: on POSIX a name is bytes, and names that are not UTF-8 show with U+FFFD for
// each byte that is part of no character (platform::ShownAsUtf8), the same text as other names,
// so the text alone may stand for more than one file; on Windows the program names files in the
// ANSI code page, which cannot hold every character a dialog shows.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The name the system knows for the dialog's choice `shown` (an absolute path, as text); empty
// when its text stands for no one file the program can name. On POSIX the choice is kept only
// when the bytes its text stands for name a file there and each part of its path that shows
// U+FFFD is the one entry of its folder that shows as it: a name that is not UTF-8 is never taken
// for another. On Windows a name the ANSI code page cannot hold is refused, never kept as a
// look-alike of another file.
std::string SystemFileName(std::u16string_view shown);

}  // namespace platform
