// Whether another user may have put a program where a line of path.txt finds it, on Windows: a
// file's owner and the write rights its ACL and its folder's ACL grant decide, as mode bits and
// owners do on POSIX (platform/process.h). Only this user, the administrators and the system
// count as the user's own: anyone else who may add a file to the folder (Authenticated Users on
// a drive's root may) could have made the program a shorter part of the line names.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "platform/process.h"
#include "platform/win/handle.h"
#include "platform/win/wide.h"

namespace platform {

using win::Handle;

namespace {

// The security descriptor GetSecurityInfo hands out, freed with it.
struct SecurityDescriptor {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ~SecurityDescriptor() {
    if (sd != nullptr) LocalFree(sd);
  }
};

// This process's user, as a SID it owns.
class ThisUser {
 public:
  ThisUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    const Handle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer_.resize(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer_.data(), size, &size)) buffer_.clear();
  }
  PSID sid() const {
    return buffer_.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(buffer_.data())->User.Sid;
  }

 private:
  std::string buffer_;
};

// NT SERVICE\TrustedInstaller, which owns the system's own programs.
constexpr wchar_t kTrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

bool OwnersOnly(PSID sid, PSID user) {
  if (sid == nullptr || !IsValidSid(sid)) return false;
  if (user != nullptr && EqualSid(sid, user)) return true;
  if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid)) return true;
  PSID installer = nullptr;
  if (!ConvertStringSidToSidW(kTrustedInstaller, &installer)) return false;
  const bool same = EqualSid(sid, installer) != 0;
  LocalFree(installer);
  return same;
}

// Rights that change a file or what a folder holds: writing or adding to it, adding a file or a
// folder to a folder, deleting its entries, or changing its ACL or owner.
constexpr ACCESS_MASK kChanges = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | WRITE_DAC |
                                 WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Whether `h` (opened with READ_CONTROL) is owned by someone but the user's own, or its ACL lets
// such a one change it; also true where that cannot be read.
bool OthersMayChange(HANDLE h, PSID user) {
  SecurityDescriptor held;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                      nullptr, &dacl, nullptr, &held.sd) != ERROR_SUCCESS)
    return true;
  if (!OwnersOnly(owner, user)) return true;
  if (dacl == nullptr) return true;  // no ACL at all: everyone may do anything
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // Entries only handed on to what the folder will hold do not apply to it.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if ((allowed->Mask & kChanges) != 0 && !OwnersOnly(sid, user)) return true;
  }
  return false;
}

// Opened for its security only, a link at the name followed or (`ownName`) not.
Handle OpenToJudge(const std::wstring& path, bool ownName) {
  return Handle(CreateFileW(
      path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (ownName ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
}

// The folder of a path as it is written ("." for a bare name).
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) + L"." : L".";
  // "C:\ide.exe": the folder is the drive's root, "C:\".
  return path.substr(0, cut == 0 || (cut == 2 && path[1] == L':') ? cut + 1 : cut);
}

bool OthersMayChangeFolder(const std::wstring& folder, PSID user) {
  const Handle h = OpenToJudge(folder, false);
  return !h.valid() || OthersMayChange(h.get(), user);
}

}  // namespace

bool OthersMayHavePut(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return true;
  const std::wstring name = win::Wide(path);
  const ThisUser user;
  if (name.empty() || OthersMayChangeFolder(FolderOf(name), user.sid())) return true;
  // A link or junction at the name: its own owner and ACL, then the file's real folder.
  const Handle atName = OpenToJudge(name, true);
  if (!atName.valid() || OthersMayChange(atName.get(), user.sid())) return true;
  const Handle file = OpenToJudge(name, false);
  if (!file.valid() || OthersMayChange(file.get(), user.sid())) return true;
  std::wstring real(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(file.get(), real.data(), static_cast<DWORD>(real.size()), 0);
  if (n == 0 || n >= real.size()) return true;
  real.resize(n);
  return OthersMayChangeFolder(FolderOf(real), user.sid());
}

}  // namespace platform
