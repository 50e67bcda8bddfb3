#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/file.h"
#include "platform/lock.h"
#include "platform/posix/fd.h"
#include "platform/posix/user_folder.h"

namespace platform {

namespace {

// Every lock of this user's is a one-byte range of one file in the user's own folder, taken on an
// open file description of its own (F_OFD_SETLK): the kernel lets it go with that description,
// however its holder ended, and two objects of one process meet as two programs do. A range
// needs no free space, where a file per folder would need a new inode and name: on a full home a
// first start in a folder would get no lock, and a second strip would run beside it. The file
// is made once, with the user's folder.
struct LockFile {
  Fd fd;
  std::string why;  // where there is none: the place tried, and why
};

LockFile OpenLockFile() {
  const UserFolder folder = OpenUserFolder();
  if (!folder.fd.valid()) return {Fd(), folder.problem};
  const std::string path = folder.path + "/locks";
  Fd fd(::openat(folder.fd.get(), "locks", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return {Fd(), path + ": " + ::strerror(errno)};
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return {Fd(), path + " is not this user's own file"};
  return {std::move(fd), ""};
}

// Where `kind`'s lock of the folder `key` lies: a 62-bit hash of both (FNV-1a, then mixed).
// Two folders meet on one byte with a chance of 2^-62, and then a lock is only refused (the
// strip asked to show itself is not there); never do two strips of one folder run.
off_t RangeOf(const char* kind, const std::string& key) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const unsigned char c : std::string(kind) + "/" + key) hash = (hash ^ c) * 0x100000001b3u;
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdu;
  hash ^= hash >> 33;
  return static_cast<off_t>(hash >> 2);
}

// 0 when taken; EAGAIN (or EACCES) when another description holds a conflicting lock; else the
// system's error (a file system without locks).
int TakeRange(int fd, short type, off_t at) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = at;
  range.l_len = 1;
  int result;
  do {
    result = ::fcntl(fd, F_OFD_SETLK, &range);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

bool Conflict(int error) { return error == EAGAIN || error == EACCES; }

}  // namespace

FolderLock::FolderLock(const char* folder, Mode mode, void (*onWait)()) {
  const std::optional<std::string> key = FolderKey(folder);
  if (!key) {
    why_ = FullPath(folder) + ": " + ::strerror(errno);
    return;
  }
  LockFile file = OpenLockFile();
  if (!file.fd.valid()) {
    why_ = file.why;
    return;
  }
  const off_t at = RangeOf("folder", *key);
  int error = TakeRange(file.fd.get(), mode == kShared ? F_RDLCK : F_WRLCK, at);
  if (mode == kShared && Conflict(error)) {
    // Bounded: a program that holds the folder for good must not keep the strip from starting.
    if (onWait != nullptr) onWait();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFolderLockWaitMs);
    while (Conflict(error) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      error = TakeRange(file.fd.get(), F_RDLCK, at);
    }
    if (Conflict(error)) {
      refusedBy_ = kExclusiveHolder;
      why_ = FullPath(folder) + " has been held by an import for " +
             std::to_string(kFolderLockWaitMs / 1000) + " s";
      return;
    }
  }
  if (mode == kExclusive && Conflict(error)) {
    // Shared holders let a shared lock in, an exclusive one does not (the probe ends with `file`).
    refusedBy_ = TakeRange(file.fd.get(), F_RDLCK, at) == 0 ? kSharedHolder : kExclusiveHolder;
    return;
  }
  if (error != 0) {
    why_ = "no locks on the file system of this user's folder: " + std::string(::strerror(error));
    return;
  }
  handle_ = file.fd.release();
}

FolderLock::~FolderLock() {
  Fd owned(static_cast<int>(handle_));  // closes it, and the lock with it
}

StripLock::StripLock(const std::string& folder) : folder_(folder) {}

StripLock::~StripLock() { Fd owned(static_cast<int>(handle_)); }

StripLock::Result StripLock::Take() {
  if (held_) return kTaken;
  const std::optional<std::string> key = FolderKey(folder_.c_str());
  if (!key) {
    why_ = FullPath(folder_) + ": " + ::strerror(errno);
    return kNone;
  }
  LockFile file = OpenLockFile();
  if (!file.fd.valid()) {
    why_ = file.why;
    return kNone;
  }
  const int error = TakeRange(file.fd.get(), F_WRLCK, RangeOf("strip", *key));
  if (Conflict(error)) return kRunning;
  if (error != 0) {
    why_ = "no locks on the file system of this user's folder: " + std::string(::strerror(error));
    return kNone;
  }
  handle_ = file.fd.release();
  held_ = true;
  return kTaken;
}

}  // namespace platform
