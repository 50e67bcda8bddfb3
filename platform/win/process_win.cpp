#include <windows.h>

#include "platform/process.h"
#include "platform/win/wide.h"

namespace platform {

std::string ExecutablePath() {
  char buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return {};
  return std::string(buf, n);
}

bool LaunchDetached(const std::string& path) {
  if (path.empty()) return false;
  if (path.find('\0') != std::string::npos) return false;  // names no file
  const std::wstring app = win::Wide(path);
  if (app.empty()) return false;
  DWORD attrs = GetFileAttributesW(app.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;

  // The application name is given, so no command line is parsed to find the program; the
  // command line is just the quoted name, as the program expects to see itself.
  std::wstring cmd = L"\"" + app + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si,
                      &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace platform
