#include <windows.h>

#include "platform/process.h"

namespace platform {

std::string ExecutablePath() {
  char buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return {};
  return std::string(buf, n);
}

bool LaunchDetached(const std::string& path) {
  if (path.empty()) return false;
  int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (n <= 0) return false;
  std::wstring app(n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, app.data(), n);
  DWORD attrs = GetFileAttributesW(app.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;

  // The application name is given, so no command line is parsed to find the program; the
  // command line is just the quoted name, as the program expects to see itself.
  std::wstring cmd = L"\"" + std::wstring(app.c_str()) + L"\"";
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
