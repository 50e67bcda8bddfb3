#include <windows.h>
#include <sddl.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/file.h"
#include "platform/lock.h"
#include "platform/toggle.h"
#include "platform/win/handle.h"
#include "platform/win/strip_window.h"
#include "platform/win/system_error.h"
#include "platform/win/wide.h"

namespace platform {

namespace {

// The SID of the user a token runs as, or none.
std::vector<BYTE> UserOf(HANDLE token) {
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) return {};
  return user;
}

std::vector<BYTE> UserOfProcess(HANDLE process) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  const win::Handle token(raw);
  return UserOf(token.get());
}

PSID Sid(std::vector<BYTE>& user) { return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid; }

// "favscripts-strip-<user's SID>-<folder's key>": the user's, and the folder's identity
// (FolderKey), which every path to it meets: an 8.3 name, a junction, a subst drive. Where the
// folder cannot be told, a key no folder has.
std::wstring Key(const std::string& folder) {
  const std::optional<std::string> key = FolderKey(folder.c_str());
  std::wstring user = L"unknown";
  std::vector<BYTE> me = UserOfProcess(::GetCurrentProcess());
  wchar_t* text = nullptr;
  if (!me.empty() && ::ConvertSidToStringSidW(Sid(me), &text)) {
    user = text;
    ::LocalFree(text);
  }
  return L"favscripts-strip-" + user + L"-" + (key ? win::Wide(*key) : L"none");
}

struct Search {
  std::wstring mark;
  std::vector<BYTE> me;
  HWND found = nullptr;
};

// A window of this desktop carrying the mark, in a process of this user's.
BOOL CALLBACK Consider(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (::GetPropW(window, search->mark.c_str()) == nullptr) return TRUE;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  const win::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return TRUE;
  std::vector<BYTE> owner = UserOfProcess(process.get());
  if (owner.empty() || !::EqualSid(Sid(owner), Sid(search->me))) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

// A named mutex in the session's own namespace: made anew by exactly one of the strips that ask
// at once, and gone with the last handle, however its holder ended.
StripLock::StripLock(const std::string& folder) : folder_(folder) {}

StripLock::~StripLock() { win::Handle owned(reinterpret_cast<HANDLE>(handle_)); }

StripLock::Result StripLock::Take() {
  if (held_) return kTaken;
  if (!FolderKey(folder_.c_str())) {
    why_ = FullPath(folder_) + ": " + win::SystemError(::GetLastError()).message();
    return kNone;
  }
  const std::wstring name = L"Local\\" + Key(folder_);
  win::Handle mutex(::CreateMutexW(nullptr, FALSE, name.c_str()));
  const DWORD error = ::GetLastError();
  if (!mutex.valid()) {
    // Another user's object of that name in this session: no lock to be had.
    why_ = "Local\\favscripts-strip-...: " + win::SystemError(error).message();
    return kNone;
  }
  if (error == ERROR_ALREADY_EXISTS) return kRunning;
  handle_ = reinterpret_cast<intptr_t>(mutex.release());
  held_ = true;
  return kTaken;
}

ToggleResult SendRequest(const std::string& folder, StripRequest request) {
  if (request != StripRequest::Show) return ToggleResult::NoChannel;  // Escape toggles it there
  Search search{Key(folder), UserOfProcess(::GetCurrentProcess())};
  if (search.me.empty()) return ToggleResult::NoStrip;
  ::EnumWindows(&Consider, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) return ToggleResult::NoStrip;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(search.found, &pid);
  ::AllowSetForegroundWindow(pid);  // started by the user: the strip may come to the front
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutW(search.found, win::ShowStripMessage(), 0, 0, SMTO_ABORTIFHUNG, 1000, &answer) ||
      answer != TRUE)
    return ToggleResult::NoStrip;
  return ToggleResult::Toggled;
}

namespace win {

void MarkStripWindow(HWND window, const std::string& folder) {
  // A property holds no more than a handle's worth: its name is the mark.
  ::SetPropW(window, Key(folder).c_str(), reinterpret_cast<HANDLE>(1));
}

void UnmarkStripWindow(HWND window, const std::string& folder) { ::RemovePropW(window, Key(folder).c_str()); }

UINT ShowStripMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"favscripts-show-strip");
  return message;
}

}  // namespace win

}  // namespace platform
