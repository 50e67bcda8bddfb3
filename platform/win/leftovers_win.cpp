// New files' names and the sweep of those left behind, with the rule for which of them are this
// program's own (leftovers.h).
#include <windows.h>

#include "platform/win/leftovers.h"
// After windows.h, which it needs.
#include <aclapi.h>

#include <cwchar>
#include <random>

#include "platform/win/handle.h"
#include "platform/win/real_path.h"

namespace platform::win {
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

}  // namespace

std::wstring NewFileName(const std::wstring& target, size_t size, unsigned attempt) {
  std::wstring name =
      target + L".new-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(size);
  if (attempt > 0) name += L"-" + std::to_wstring(std::random_device()());
  return name;
}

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

}  // namespace platform::win
