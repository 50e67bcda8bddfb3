// The file a dialog's choice stands for. A dialog shows file names as text; on POSIX a name is
// bytes, and names that are not UTF-8 show with U+FFFD for each byte that is part of no
// character (platform::ShownAsUtf8), the same text as other names, so the text alone may stand
// for more than one file.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The name the system knows for the dialog's choice `shown` (an absolute path, as text); empty
// when its text stands for no one file. The choice is kept only when the bytes its text stands
// for name a file there and each part of its path that shows U+FFFD is the one entry of its folder
// that shows as it: a name that is not UTF-8 is never taken for another.
std::string SystemFileName(std::u16string_view shown);

}  // namespace platform
