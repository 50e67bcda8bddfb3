#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/lock.h"
#include "platform/posix/fd.h"
#include "platform/posix/user_folder.h"

namespace platform {

namespace {

std::string Because(const std::string& path) { return path + ": " + ::strerror(errno); }

int LockWithoutSignals(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

// flock on a file named after the folder's device and inode, in the user's own folder:
// every path to the folder, through any link, meets the same lock, the folder itself is left
// alone, and another user can neither open the file nor put one in its place.
FolderLock::FolderLock(const char* folder, Mode mode, void (*onWait)()) {
  struct stat target;
  if (::stat(folder, &target) != 0) {
    why_ = Because(folder);
    return;
  }
  const UserFolder locks = OpenUserFolder();
  if (!locks.fd.valid()) {
    why_ = locks.problem;
    return;
  }
  const std::string name = std::to_string(target.st_dev) + "-" + std::to_string(target.st_ino) + ".lock";
  const std::string path = locks.path + "/" + name;
  Fd fd(::openat(locks.fd.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    why_ = Because(path);
    return;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    why_ = path + " is not this user's own file";
    return;
  }
  int result;
  if (mode == kShared) {
    result = LockWithoutSignals(fd.get(), LOCK_SH | LOCK_NB);
    if (result != 0 && errno == EWOULDBLOCK) {
      if (onWait != nullptr) onWait();
      result = LockWithoutSignals(fd.get(), LOCK_SH);
    }
  } else {
    result = LockWithoutSignals(fd.get(), LOCK_EX | LOCK_NB);
    if (result != 0 && errno == EWOULDBLOCK) {
      // Shared holders let a shared lock in, an exclusive one does not (the probe ends with `fd`).
      refusedBy_ = LockWithoutSignals(fd.get(), LOCK_SH | LOCK_NB) == 0 ? kSharedHolder : kExclusiveHolder;
      return;
    }
  }
  if (result != 0) {
    why_ = Because(path);  // a file system without locks
    return;
  }
  handle_ = fd.release();
}

FolderLock::~FolderLock() {
  Fd owned(static_cast<int>(handle_));  // closes it
}

}  // namespace platform
