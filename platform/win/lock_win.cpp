#include <windows.h>

#include <string>

#include "platform/file.h"
#include "platform/lock.h"
#include "platform/win/handle.h"
#include "platform/win/system_error.h"

namespace platform {

namespace {

// The folder opened for adding files (what a save needs), with a share mode: shared holders let
// others add files too, the exclusive holder lets no one, so either side's open meets a sharing
// violation. Only that access is compared: the handles every process holds on its working folder,
// and those of programs that list or watch it, ask for no write access and stand in nobody's way.
HANDLE OpenFolder(const char* folder, DWORD share) {
  return ::CreateFileA(folder, FILE_ADD_FILE, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

constexpr DWORD kSharedShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kExclusiveShare = FILE_SHARE_READ | FILE_SHARE_DELETE;

}  // namespace

FolderLock::FolderLock(const char* folder, Mode mode, void (*onWait)()) {
  const DWORD share = mode == kShared ? kSharedShare : kExclusiveShare;
  const ULONGLONG start = ::GetTickCount64();
  for (bool waited = false;; waited = true) {
    win::Handle h(OpenFolder(folder, share));
    if (h.valid()) {
      handle_ = reinterpret_cast<intptr_t>(h.release());
      return;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_SHARING_VIOLATION) {
      why_ = FullPath(folder) + ": " + win::SystemError(error).message();
      return;
    }
    if (mode == kExclusive) {
      // Shared holders let a shared open in, an exclusive one does not.
      const win::Handle probe(OpenFolder(folder, kSharedShare));
      refusedBy_ = probe.valid() ? kSharedHolder : kExclusiveHolder;
      // Any program that opened the folder without sharing the right to add files holds it as an
      // import does, and the system does not say who it is.
      if (refusedBy_ == kExclusiveHolder)
        why_ = "another program holds " + FullPath(folder) +
               " (an import, or a program that opened it without sharing it)";
      return;
    }
    if (!waited && onWait != nullptr) onWait();
    // An import holds it alone, briefly: a strip starts on the collection it leaves. Bounded: a
    // program that holds the folder for good must not keep the strip from starting.
    if (::GetTickCount64() - start >= kFolderLockWaitMs) {
      refusedBy_ = kExclusiveHolder;
      why_ = FullPath(folder) + " has been held for " + std::to_string(kFolderLockWaitMs / 1000) +
             " s by an import, or by a program that opened it without sharing it";
      return;
    }
    ::Sleep(10);
  }
}

FolderLock::~FolderLock() {
  win::Handle owned(reinterpret_cast<HANDLE>(handle_));  // closes it (none when kClosed)
}

}  // namespace platform
