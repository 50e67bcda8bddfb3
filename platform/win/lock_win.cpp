#include <windows.h>

#include "platform/lock.h"
#include "platform/win/handle.h"

namespace platform {

// The folder opened for adding files (what a save needs), with a share mode: shared holders let
// others add files too, the exclusive holder lets no one, so either side's open meets a sharing
// violation. Only that access is compared: the handles every process holds on its working folder,
// and those of programs that list or watch it, ask for no write access and stand in nobody's way.
FolderLock::FolderLock(const char* folder, Mode mode) {
  const DWORD share = mode == kShared ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                      : FILE_SHARE_READ | FILE_SHARE_DELETE;
  for (;;) {
    win::Handle h(::CreateFileA(folder, FILE_ADD_FILE, share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (h.valid()) {
      handle_ = reinterpret_cast<intptr_t>(h.release());
      return;
    }
    if (::GetLastError() != ERROR_SHARING_VIOLATION) return;
    if (mode == kExclusive) {
      refused_ = true;
      return;
    }
    ::Sleep(10);  // an import holds it alone, briefly: a strip starts on the collection it leaves
  }
}

FolderLock::~FolderLock() {
  win::Handle owned(reinterpret_cast<HANDLE>(handle_));  // closes it (none when kClosed)
}

}  // namespace platform
