#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cwchar>
#include <random>
#include <string>
#include <utility>

#include "platform/file.h"
#include "platform/win/handle.h"
#include "platform/win/system_error.h"
#include "platform/win/wide.h"

namespace platform {

using win::Handle;
using win::Wide;

const char kPathSeparator = '\\';

namespace {

// A directory search that ends itself.
class Search {
 public:
  explicit Search(const std::wstring& pattern) : h_(FindFirstFileW(pattern.c_str(), &found_)) {}
  ~Search() {
    if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  // The next entry, or nullptr at the end.
  const WIN32_FIND_DATAW* Next() {
    if (h_ == INVALID_HANDLE_VALUE) return nullptr;
    if (!first_ && !FindNextFileW(h_, &found_)) return nullptr;
    first_ = false;
    return &found_;
  }

 private:
  WIN32_FIND_DATAW found_ = {};
  HANDLE h_;
  bool first_ = true;
};

bool ProcessIsGone(DWORD pid) {
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  DWORD code = 0;
  return GetExitCodeProcess(process.get(), &code) && code != STILL_ACTIVE;
}

// Digits only, to the end of `s` or to `stop`; advances `s` past them.
bool ReadNumber(const wchar_t*& s, wchar_t stop, unsigned long long& value) {
  if (*s < L'0' || *s > L'9') return false;
  value = 0;
  for (; *s >= L'0' && *s <= L'9'; ++s) {
    if (value > (~0ull - 9) / 10) return false;
    value = value * 10 + static_cast<unsigned>(*s - L'0');
  }
  return *s == stop;
}

// New files are named as the target + ".new-" + the writer's pid + "-" + the size it writes, and
// where that name is taken, + "-" + a random number.
std::wstring NewFileName(const std::wstring& target, size_t size, unsigned attempt) {
  std::wstring name =
      target + L".new-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(size);
  if (attempt > 0) name += L"-" + std::to_wstring(std::random_device()());
  return name;
}

// Where the open file really is, links followed ("\\?\C:\folder\file"); empty when that cannot be told.
std::wstring FinalPath(HANDLE h) {
  const DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0) return {};
  std::wstring path(n, L'\0');
  const DWORD got = GetFinalPathNameByHandleW(h, path.data(), n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (got == 0 || got >= n) return {};
  path.resize(got);
  return path;
}

// The SID of this process's user (TokenUser) or of the owner its new files get (TokenOwner: an
// administrator's may be the Administrators group) equals `sid`.
bool TokenHasSid(TOKEN_INFORMATION_CLASS kind, PSID sid) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const Handle token(raw);
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD n = 0;
  if (!GetTokenInformation(token.get(), kind, buffer, sizeof buffer, &n)) return false;
  const PSID own = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid
                                     : reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner;
  return own != nullptr && EqualSid(own, sid);
}

// Owned as the files this process makes are.
bool OwnedByUs(HANDLE h) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &sd) != ERROR_SUCCESS)
    return false;
  const bool ours = owner != nullptr && (TokenHasSid(TokenUser, owner) || TokenHasSid(TokenOwner, owner));
  LocalFree(sd);
  return ours;
}

// A file this program's save made and left: owned as ours are, one name only (no hard link planted under it)
// and reached in this folder by that name (no link to a file elsewhere).
bool IsOwnLeftover(HANDLE h, const std::wstring& path, unsigned long long size) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  const unsigned long long found =
      (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (info.dwFileAttributes &
      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY))
    return false;
  if (info.nNumberOfLinks != 1 || (found != 0 && found != size)) return false;
  return CompareStringOrdinal(FinalPath(h).c_str(), -1, path.c_str(), -1, TRUE) == CSTR_EQUAL && OwnedByUs(h);
}

// Removes the new files of earlier saves that never reached their replace: only those named as a
// save names them, of the size the name says (or still empty, as just created), whose writer is
// gone, that nobody holds open, as every writer does while it writes, and that are this program's
// own (IsOwnLeftover). Earlier versions named them without the size ("<name>.new-<pid>"): those go
// when they have the size this save writes. `target` is a final path (FinalPath).
void RemoveLeftovers(const std::wstring& target, size_t writing) {
  const size_t slash = target.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
  const std::wstring prefix = target.substr(folder.size()) + L".new-";
  Search search(target + L".new-*");
  while (const WIN32_FIND_DATAW* e = search.Next()) {
    if (e->dwFileAttributes &
        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY))
      continue;
    if (_wcsnicmp(e->cFileName, prefix.c_str(), prefix.size()) != 0) continue;
    const wchar_t* rest = e->cFileName + prefix.size();
    unsigned long long pid = 0, size = writing, attempt = 0;
    const wchar_t* earlier = rest;
    bool named = false;
    if (ReadNumber(rest, L'-', pid)) {
      const wchar_t* sized = ++rest;
      named = ReadNumber(rest, L'\0', size) ||
              (ReadNumber(sized, L'-', size) && ReadNumber(++sized, L'\0', attempt));
    } else {
      named = ReadNumber(earlier, L'\0', pid);
    }
    if (!named || pid > 0xFFFFFFFFull) continue;
    if (pid != GetCurrentProcessId() && !ProcessIsGone(static_cast<DWORD>(pid))) continue;
    // Opened for nobody else to share, so a file someone holds open is kept; marked for deleting
    // only once it is known for one of ours.
    const std::wstring path = folder + e->cFileName;
    Handle h(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL, 0, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid() || !IsOwnLeftover(h.get(), path, size)) continue;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    SetFileInformationByHandle(h.get(), FileDispositionInfo, &disposition, sizeof disposition);
  }
}

// 0 when all of it was written, else the system's error; a write that takes nothing more is a
// full disk (the system says nothing after a short write).
DWORD WriteAll(HANDLE h, const char* p, size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(size > 0x10000000 ? 0x10000000 : size);
    DWORD written = 0;
    if (!WriteFile(h, p, chunk, &written, nullptr))
      return GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    if (written == 0) return ERROR_DISK_FULL;
    p += written;
    size -= written;
  }
  return 0;
}

// The full path: ReplaceFileW takes no path relative to the working folder (wine answers
// ERROR_DIRECTORY).
std::wstring FullPath(const std::wstring& path) {
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  const DWORD got = n == 0 ? 0 : GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return path;
  full.resize(got);
  return full;
}

}  // namespace

InputFile::InputFile(const char* path, Trust) {
  Handle h(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME)
      error_ = win::SystemError(error);
    return;
  }
  if (GetFileType(h.get()) == FILE_TYPE_DISK) {
    handle_ = reinterpret_cast<intptr_t>(h.release());
  } else {
    noRegularFile_ = "a device";
  }
}

InputFile::~InputFile() {
  if (IsOpen()) Handle owned(reinterpret_cast<HANDLE>(handle_));  // closes it
}

size_t InputFile::Read(void* buffer, size_t size) {
  if (!IsOpen()) return 0;
  char* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    DWORD chunk = static_cast<DWORD>(size - done > 0x10000000 ? 0x10000000 : size - done);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), p + done, chunk, &got, nullptr)) {
      error_ = win::SystemError(GetLastError());
      break;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::optional<FileId> IdentifyFile(const char* path) {
  Handle h(CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h.valid() || !GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool CreateEmptyFile(const char* path) {
  Handle h(
      CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  return h.valid() && h.Close();
}

namespace {

// Where a file not there yet will be: in its folder as the folder really is, links followed.
std::wstring FinalPathOfNew(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  Handle folder(CreateFileW(path.substr(0, slash + 1).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  const std::wstring found = folder.valid() ? FinalPath(folder.get()) : std::wstring();
  if (found.empty()) return {};
  return found + (found.back() == L'\\' ? L"" : L"\\") + path.substr(slash + 1);
}

}  // namespace

SaveResult SaveFile(const char* path, const void* data, size_t size) {
  auto failed = [](const char* why, DWORD error = GetLastError()) {
    return SaveResult{SaveResult::kNotSaved, win::SystemError(error), why};
  };
  const std::wstring named = FullPath(Wide(path));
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
    target = FinalPath(probe.get());
    if (target.empty()) return failed("finding where the file really is");
  } else {
    target = FinalPathOfNew(named);
    if (target.empty()) target = named;  // no folder there: making the new file fails and says so
  }
  RemoveLeftovers(target, size);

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
    temp = NewFileName(target, size, attempt);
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
  } else if (!FlushFileBuffers(h.get())) {
    result = failed("flushing the new file");
  }
  if (!h.Close() && result.Landed()) result = failed("closing the new file");
  // ReplaceFileW keeps the replaced file's attributes, ACL and other streams; a new file is moved.
  if (result.Landed() && !(exists ? ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                  : MoveFileExW(temp.c_str(), target.c_str(),
                                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)))
    result = failed("putting the new file in the old one's place");
  if (!result.Landed()) DeleteFileW(temp.c_str());
  return result;
}

// Message text: every character of the path, those the code page lacks too.
std::string FullPath(const std::string& path) {
  const std::wstring wide = win::Wide(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (path.empty() || size == 0) return win::Utf8(wide);
  std::wstring full(size, L'\0');
  const DWORD n = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (n == 0 || n >= size) return win::Utf8(wide);
  full.resize(n);
  return win::Utf8(full);
}

std::string SystemPathFromUtf16(std::u16string_view path) {
  return win::Narrow({reinterpret_cast<const wchar_t*>(path.data()), path.size()});
}

}  // namespace platform
