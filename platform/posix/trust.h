// The rule for files whose contents the program acts on as the user's own (path.txt, whose line
// it runs): only this user and root can have put the file at its name or written it. The kernel's
// link protections would keep some of this, but they may be off, and they say nothing about
// folders or groups others may write: the rule is judged here on what was opened, never on a
// name looked up again.
#pragma once

#include <sys/stat.h>

#include "platform/posix/fd.h"

namespace platform {

// The path's last name opened in its folder (a link followed) with `flags`, once the folder and
// the name show that only this user and root can have put it there, else `refused`; `named` is
// what was at the name. Invalid, `error` set, where nothing is there or a look-up failed.
Fd OpenOwnName(const char* path, int flags, struct stat& named, bool& refused, int& error);

// Whether the regular file `fd` (`st` its status) that OpenOwnName opened may be taken as the
// user's own: still the file judged at the name (unless that was a link), one name only, written
// by no one but this user and root, and on no pseudo file system (/proc, /sys), whose files'
// owners say nothing of who chose their text.
bool TrustedAsOpened(int fd, const struct stat& st, const struct stat& named);

// platform::OthersMayHavePut (platform/process.h), for the programs a line of path.txt starts, is
// built here too, on the same judgement of who may write a file or a folder.

}  // namespace platform
