#include <windows.h>

#include "platform/lock.h"
#include "platform/win/handle.h"

namespace platform {

namespace {

HANDLE OpenFolder(const char* folder, DWORD share) {
  return ::CreateFileA(folder, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

constexpr DWORD kSharedShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// The folder opened with a share mode: shared holders read and let others read; the exclusive
// holder lets no one else read, so either side's open meets a sharing violation. Nothing waits.
FolderLock::FolderLock(const char* folder, Mode mode, void (*)()) {
  const DWORD share = mode == kShared ? kSharedShare : FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  win::Handle h(OpenFolder(folder, share));
  if (!h.valid()) {
    const DWORD error = ::GetLastError();
    if (mode == kExclusive && error == ERROR_SHARING_VIOLATION) {
      // Shared holders let a shared open in, an exclusive one does not.
      const win::Handle probe(OpenFolder(folder, kSharedShare));
      refusedBy_ = probe.valid() ? kSharedHolder : kExclusiveHolder;
    } else {
      error_ = std::error_code(static_cast<int>(error), std::system_category());
    }
    return;
  }
  handle_ = reinterpret_cast<intptr_t>(h.release());
}

FolderLock::~FolderLock() {
  win::Handle owned(reinterpret_cast<HANDLE>(handle_));  // closes it (none when kClosed)
}

}  // namespace platform
