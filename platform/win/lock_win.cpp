#include <windows.h>

#include "platform/lock.h"
#include "platform/win/handle.h"

namespace platform {

// The folder opened with a share mode: shared holders read and let others read; the exclusive
// holder lets no one else read, so either side's open meets a sharing violation. Nothing waits.
FolderLock::FolderLock(const char* folder, Mode mode) {
  const DWORD share = mode == kShared ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                      : FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  win::Handle h(::CreateFileA(folder, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr));
  if (!h.valid()) {
    refused_ = mode == kExclusive && ::GetLastError() == ERROR_SHARING_VIOLATION;
    return;
  }
  handle_ = reinterpret_cast<intptr_t>(h.release());
}

FolderLock::~FolderLock() {
  win::Handle owned(reinterpret_cast<HANDLE>(handle_));  // closes it (none when kClosed)
}

}  // namespace platform
