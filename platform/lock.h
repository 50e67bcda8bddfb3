// A lock on a folder that the program's running copies hold together and a change of the whole
// collection (an import) holds alone: a strip keeps its own copy of the collection and would
// overwrite an import at its next save.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class FolderLock {
 public:
  enum Mode { kShared, kExclusive };
  // Who holds the lock that stands in the way of an exclusive one.
  enum Holder { kNoHolder, kSharedHolder, kExclusiveHolder };
  // A shared lock waits while an exclusive one is held (an import is short), calling `onWait`
  // once first when it must; an exclusive one never waits. On POSIX the lock is the user's own,
  // in the user's own folder of the program (the same from every session of the user's): no
  // other user can take or hold it; on Windows it is the folder opened for adding files. Where
  // no lock can be had (that folder is not the user's alone, no locks on its file system),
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
  // Why there is no lock at all, neither held nor refused: the place tried, and the cause. On
  // Windows also who may hold the exclusive lock that refused one (the system does not tell).
  const std::string& Why() const { return why_; }

 private:
  static constexpr intptr_t kClosed = -1;
  intptr_t handle_ = kClosed;
  Holder refusedBy_ = kNoHolder;
  std::string why_;
};

}  // namespace platform
