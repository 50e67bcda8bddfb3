// The Windows save: a new file beside the target, written whole, flushed, and put in the old one's
// place by the system's replace (which keeps the old file's attributes, ACL and streams). It has
// one route, where the POSIX save has two: every Windows folder the user may write takes a new
// file. The one step that is not all-or-nothing is the replace itself, which can fail half-way
// with the old file gone: the new file is then the only copy, and is never deleted.
#include <windows.h>

#include <string>

#include "platform/file.h"
#include "platform/win/handle.h"
#include "platform/win/leftovers.h"
#include "platform/win/real_path.h"
#include "platform/win/system_error.h"
#include "platform/win/wide.h"
#include "platform/win/write_calls.h"

namespace platform {
namespace win {

// Every write the program makes, defined beside the save, their first user (write_calls.h).
WriteCalls writeCalls = {::WriteFile,   ::FlushFileBuffers, ::ReplaceFileW,
                         ::MoveFileExW, ::GetConsoleMode,   ::WriteConsoleW};

}  // namespace win

namespace {

using win::Handle;
using win::writeCalls;

// 0 when all of it was written, else the system's error. A write that takes nothing more is a full
// disk (the system says nothing after a short write): never the end of the write, which would
// leave the rest of the new file blank and call it saved.
DWORD WriteAll(HANDLE h, const char* p, size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(size > 0x10000000 ? 0x10000000 : size);
    DWORD written = 0;
    if (!writeCalls.writeFile(h, p, chunk, &written, nullptr))
      return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    if (written == 0) return ERROR_DISK_FULL;
    p += written;
    size -= written;
  }
  return 0;
}

// A name every folder has for a device ("NUL", "COM1", "aux.txt", "CON"): its full path is the
// device's ("\\.\NUL").
bool IsDeviceName(const std::wstring& full) { return full.compare(0, 4, L"\\\\.\\") == 0; }

bool NothingAt(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// After a replace that failed with the old file gone (ERROR_UNABLE_TO_MOVE_REPLACEMENT: it was
// deleted; ..._2: it was moved to a name of the system's choosing): the new file, whole and on
// disk, is the only copy of the contents, and is moved to the old name. Where that fails too it is
// kept and named, never deleted.
SaveResult MoveIntoPlace(const std::wstring& temp, const std::wstring& target) {
  // Not over a file that took the name meanwhile: that is someone else's.
  if (writeCalls.moveFile(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
  return {SaveResult::kDamaged, win::SystemError(GetLastError()),
          "the old file was removed, but the new one could not take its name: the new contents are in " +
              win::PathForMessage(temp) + " only"};
}

}  // namespace

SaveResult SaveFile(const char* path, const void* data, size_t size) {
  auto failed = [](const char* why, DWORD error = GetLastError()) {
    return SaveResult{SaveResult::kNotSaved, win::SystemError(error), why};
  };
  const std::wstring named = win::FullPathOf(win::Wide(path));
  if (IsDeviceName(named)) return {SaveResult::kNotSaved, {}, "it is no regular file"};
  DWORD attrs = GetFileAttributesW(named.c_str());
  const bool exists = attrs != INVALID_FILE_ATTRIBUTES;
  // The file really replaced: a link's target, in the target's folder, the link kept (the system's
  // replace of a link's name deletes what it points to under wine).
  std::wstring target;
  if (exists) {
    if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
      return {SaveResult::kNotSaved, {}, "it is no regular file"};
    if (attrs & FILE_ATTRIBUTE_READONLY) return {SaveResult::kNotSaved, {}, "it is marked read-only"};
    // Opened as the replace will open it, deleting included: a file another program holds open
    // without sharing that is refused here, before any new file is made (the system's replace
    // would fail only after making a backup file of its own, which it leaves behind).
    Handle probe(CreateFileW(named.c_str(), GENERIC_WRITE | DELETE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.valid()) return failed("opening it for replacing");
    if (GetFileType(probe.get()) != FILE_TYPE_DISK)
      return {SaveResult::kNotSaved, {}, "it is no regular file"};
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(probe.get(), &info)) return failed("finding where the file really is");
    attrs = info.dwFileAttributes;  // the file's own, not a link's
    if (attrs & FILE_ATTRIBUTE_READONLY) return {SaveResult::kNotSaved, {}, "it is marked read-only"};
    target = win::FinalPath(probe.get());
    if (target.empty()) return failed("finding where the file really is");
    // Only while the file is there: where it is missing, a new file left behind may be the only
    // copy of its contents (a replace that failed half-way, MoveIntoPlace).
    win::RemoveLeftovers(target, size);
  } else {
    target = named;  // nothing there to follow (no folder there: making the new file fails and says so)
  }

  // Shared with nobody while it is written: a later save's sweep leaves it alone. It has its full
  // size from the start, the size its name says, so that a save killed part way leaves a file the
  // sweep knows. It carries the old file's marks itself: not every ReplaceFileW passes them on.
  // Made new, never opened: a name someone planted (a link to their file) is never written
  // through, another is taken instead.
  const DWORD kKeptMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD marks = exists && (attrs & kKeptMarks) ? attrs & kKeptMarks : FILE_ATTRIBUTE_NORMAL;
  std::wstring temp;
  Handle h;
  for (unsigned attempt = 0; attempt < 16 && !h.valid(); ++attempt) {
    temp = win::NewFileName(target, size, attempt);
    const HANDLE made = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, marks, nullptr);
    if (made == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    h = Handle(made);
  }
  if (!h.valid()) return failed("creating the new file");  // the last try's error
  LARGE_INTEGER end, start = {};
  end.QuadPart = static_cast<LONGLONG>(size);
  SaveResult result;
  if (!SetFilePointerEx(h.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(h.get()) ||
      !SetFilePointerEx(h.get(), start, nullptr, FILE_BEGIN)) {
    result = failed("giving the new file its size");
  } else if (const DWORD error = WriteAll(h.get(), static_cast<const char*>(data), size)) {
    result = failed("writing the new file", error);
  } else if (!writeCalls.flushFileBuffers(h.get())) {
    result = failed("flushing the new file");
  }
  if (!h.Close() && result.Landed()) result = failed("closing the new file");
  // ReplaceFileW keeps the replaced file's attributes, ACL and other streams; a new file is moved.
  if (result.Landed() && !exists &&
      !writeCalls.moveFile(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    result = failed("putting the new file in the old one's place");
  if (result.Landed() && exists &&
      !writeCalls.replaceFile(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                              nullptr)) {
    const DWORD error = GetLastError();
    // Half-way: the old file is no longer at its name (whatever the system said).
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 ||
        NothingAt(target))
      return MoveIntoPlace(temp, target);
    result = failed("putting the new file in the old one's place", error);  // both kept their names
  }
  if (!result.Landed()) DeleteFileW(temp.c_str());
  return result;
}

}  // namespace platform
