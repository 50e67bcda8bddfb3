// This user's own folder for what the program's copies share across all of the user's sessions
// (the lock of a program folder, the toggle channel).
#pragma once

#include <string>

#include "platform/posix/fd.h"

namespace platform {

struct UserFolder {
  Fd fd;                // held open: names in it are used through it, never through `path` again
  std::string path;     // for messages only
  std::string problem;  // where there is none: the folder tried, and why
};

// "<home>/.cache/favscripts", the home from the user database and never from the environment
// (HOME, XDG_RUNTIME_DIR): a strip started from the desktop and an import from su, cron or ssh
// must meet in the same place. The home and .cache must be the user's and writable by no one
// else (a group's write bit counts as the user's alone only for the user's private group, as
// platform/posix/private_group.h judges it), the last folder the user's alone (made 0700 where missing); a
// link below the home, or another's folder on the way, gives none, since another user may have planted it
// (the home's own path is the administrator's, and may pass through links).
UserFolder OpenUserFolder();

}  // namespace platform
