// A lock on a folder that the program's running copies hold together and a change of the whole
// collection (an import) holds alone: a strip keeps its own copy of the collection and would
// overwrite an import at its next save.
#pragma once

#include <cstdint>

namespace platform {

class FolderLock {
 public:
  enum Mode { kShared, kExclusive };
  // A shared lock waits while an exclusive one is held (an import is short); an exclusive one
  // never waits. A folder that cannot be opened (no read permission; on Windows no right to add
  // files) or a file system without locks gives no lock: neither Held() nor Refused(), and a
  // strip may still run there.
  FolderLock(const char* folder, Mode mode);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Another holder's lock stands in the way.
  bool Refused() const { return refused_; }
  // The lock is this object's.
  bool Held() const { return handle_ != kClosed; }

 private:
  static constexpr intptr_t kClosed = -1;
  intptr_t handle_ = kClosed;
  bool refused_ = false;
};

}  // namespace platform
