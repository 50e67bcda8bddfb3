#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/lock.h"
#include "platform/posix/fd.h"

namespace platform {

// flock on the folder itself: every path to it, through any link, meets the same lock, and the
// folder's files (the saves' own locked new files among them) are left alone.
FolderLock::FolderLock(const char* folder, Mode mode) {
  Fd fd(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return;
  int result;
  do {
    result = ::flock(fd.get(), mode == kShared ? LOCK_SH : LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    refused_ = errno == EWOULDBLOCK;
    return;
  }
  handle_ = fd.release();
}

FolderLock::~FolderLock() {
  Fd owned(static_cast<int>(handle_));  // closes it
}

}  // namespace platform
