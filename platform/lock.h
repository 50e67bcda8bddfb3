// One strip per folder, and no strip beside an import: the locks of a program folder, and the key
// that names the folder for them and for its toggle channel (platform/toggle.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// What names a program folder for its locks and its channel: the folder's identity, never its
// path, so that every path to it (a link, a bind mount, a rename while a strip runs, a path
// longer than the system's limit; on Windows an 8.3 name, a junction, a subst drive) meets the
// same key, and two folders never share one while both are there. "<volume>-<index>" in hex: on
// POSIX the device and inode, on Windows the volume serial number and file index (IdentifyFile
// in platform/file.h). Nothing where the folder cannot be told.
std::optional<std::string> FolderKey(const char* folder);

// How long a strip waits for an import (or another holder of the folder) before it starts
// without the folder's lock.
constexpr int kFolderLockWaitMs = 5000;

// A lock on a folder that the program's running copies hold together and a change of the whole
// collection (an import) holds alone: a strip keeps its own copy of the collection and would
// overwrite an import at its next save.
class FolderLock {
 public:
  enum Mode { kShared, kExclusive };
  // Who holds the lock that stands in the way of an exclusive one.
  enum Holder { kNoHolder, kSharedHolder, kExclusiveHolder };
  // A shared lock waits while an exclusive one is held (an import is short), calling `onWait`
  // once first when it must, for kFolderLockWaitMs at most: then it is refused by that exclusive
  // holder, and Why() says who held it (a strip may start without it); an exclusive one never
  // waits. On POSIX the lock is the user's
  // own, in the user's own folder of the program (the same from every session of the user's):
  // no other user can take or hold it; on Windows it is the folder opened for adding files.
  // Where no lock can be had (that folder is not the user's alone, no locks on its file system),
  // neither Held() nor Refused(), and Why() says why; a strip may still run there.
  FolderLock(const char* folder, Mode mode, void (*onWait)() = nullptr);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Another holder's lock stands in the way.
  bool Refused() const { return refusedBy_ != kNoHolder; }
  // Whether that holder's lock is shared (strips) or exclusive (an import).
  Holder RefusedBy() const { return refusedBy_; }
  // The lock is this object's.
  bool Held() const { return handle_ != kClosed; }
  // Why there is no lock at all, neither held nor refused: the place tried, and the cause. Also
  // who held the folder past a shared lock's wait and, on Windows, who may hold the exclusive lock
  // that refused one (the system does not tell).
  const std::string& Why() const { return why_; }

 private:
  static constexpr intptr_t kClosed = -1;
  intptr_t handle_ = kClosed;
  Holder refusedBy_ = kNoHolder;
  std::string why_;
};

// Whose strip a program folder is: one strip per folder and user, decided by who takes this lock
// (never by looking first), and held for as long as that strip runs; a strip killed without a
// word leaves it free. It is the user's own (on POSIX a lock in the user's own folder, on Windows
// an object of the user's session named after the user), so another user's strip in a shared
// folder is not seen. Neither it nor the folder lock needs free space on a disk (on POSIX once
// the user's own folder is there).
class StripLock {
 public:
  enum Result {
    kTaken,    // this program is the folder's strip
    kRunning,  // another strip of this user's holds it
    kNone      // no folder only this user can enter holds it; Why() says why
  };
  explicit StripLock(const std::string& folder);
  ~StripLock();
  StripLock(const StripLock&) = delete;
  StripLock& operator=(const StripLock&) = delete;

  // Never waits; again after kRunning, it is taken once that strip has ended.
  Result Take();
  const std::string& Why() const { return why_; }

 private:
  static constexpr intptr_t kClosed = -1;
  std::string folder_;
  intptr_t handle_ = kClosed;  // the OS's, closed with this object
  bool held_ = false;
  std::string why_;
};

}  // namespace platform
