#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/lock.h"
#include "platform/posix/fd.h"

namespace platform {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

// The user's folder of locks: "favscripts" in $XDG_RUNTIME_DIR, or "favscripts-<uid>" in /tmp.
// Made 0700 where it is missing; whatever is there is taken only when it is a folder (no link)
// of this user's that nobody else may use, since another user may have made it first.
Fd OpenLockFolder(std::error_code& error) {
  const char* runtime = ::getenv("XDG_RUNTIME_DIR");
  const bool own = runtime != nullptr && runtime[0] == '/';
  const std::string name = own ? "favscripts" : "favscripts-" + std::to_string(::geteuid());
  Fd parent(::open(own ? runtime : "/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) {
    error = LastError();
    return Fd();
  }
  if (::mkdirat(parent.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
    error = LastError();
    return Fd();
  }
  Fd folder(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!folder.valid() || ::fstat(folder.get(), &st) != 0) {
    error = LastError();
    return Fd();
  }
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    error = std::make_error_code(std::errc::permission_denied);
    return Fd();
  }
  return folder;
}

int LockWithoutSignals(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

// flock on a file named after the folder's device and inode, in the user's folder of locks:
// every path to the folder, through any link, meets the same lock, the folder itself is left
// alone, and another user can neither open the file nor put one in its place.
FolderLock::FolderLock(const char* folder, Mode mode, void (*onWait)()) {
  struct stat target;
  if (::stat(folder, &target) != 0) {
    error_ = LastError();
    return;
  }
  Fd locks = OpenLockFolder(error_);
  if (!locks.valid()) return;
  const std::string name = std::to_string(target.st_dev) + "-" + std::to_string(target.st_ino) + ".lock";
  Fd fd(::openat(locks.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    error_ = LastError();
    return;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    error_ = std::make_error_code(std::errc::permission_denied);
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
    error_ = LastError();
    return;
  }
  handle_ = fd.release();
}

FolderLock::~FolderLock() {
  Fd owned(static_cast<int>(handle_));  // closes it
}

}  // namespace platform
