#include <windows.h>

#include "platform/process.h"
#include "platform/win/handle.h"
#include "platform/win/system_error.h"
#include "platform/win/wide.h"

namespace platform {

using win::Handle;

namespace {

bool IsFileW(const std::wstring& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool HasExtension(const std::wstring& name) {
  const std::size_t dot = name.find_last_of(L'.');
  return dot != std::wstring::npos && name.find_first_of(L"\\/", dot) == std::wstring::npos;
}

// One argument as Windows programs split their command line back into words.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < argument.size() && argument[i] == L'\\') ++i, ++backslashes;
    if (i == argument.size()) {
      line.append(backslashes * 2, L'\\');  // the closing quote stays a quote
      break;
    }
    if (argument[i] == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += argument[i];
  }
  line += L'"';
}

}  // namespace

// From the wide name, converted only as it is: the narrow call gives a look-alike ("Xe" for "Xé"),
// another folder.
std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) return win::Narrow(std::wstring_view(path.data(), n));
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

bool NamesFile(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  return IsFileW(win::Wide(path));
}

bool NamesFolder(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const DWORD attrs = GetFileAttributesW(win::Wide(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

std::string FindProgram(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return {};
  std::wstring file = win::Wide(name);
  if (file.empty()) return {};
  if (file.find_first_of(L"\\/:") != std::wstring::npos) {
    if (!HasExtension(file)) file += L".exe";
    return IsFileW(file) ? win::Narrow(file) : std::string();
  }
  // A bare name, where CreateProcess looks: our own folder, the working folder, the system
  // folders, PATH.
  wchar_t found[32768];
  const DWORD n =
      SearchPathW(nullptr, file.c_str(), L".exe", static_cast<DWORD>(std::size(found)), found, nullptr);
  if (n == 0 || n >= std::size(found) || !IsFileW(found)) return {};
  return win::Narrow(std::wstring(found, n));
}

namespace {

// `arguments` follow the program's quoted name on its command line, as the program expects to
// see itself; the application name is given, so no command line is parsed to find the program.
bool Failed(std::error_code& why, DWORD error) {
  why = win::SystemError(error);
  return false;
}

bool Launch(const std::string& path, const std::wstring& arguments, std::error_code& why) {
  if (path.empty()) return Failed(why, ERROR_FILE_NOT_FOUND);
  if (path.find('\0') != std::string::npos) return Failed(why, ERROR_INVALID_NAME);  // names no file
  const std::wstring app = win::Wide(path);
  if (app.empty()) return Failed(why, ERROR_INVALID_NAME);
  const DWORD attrs = GetFileAttributesW(app.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return Failed(why, GetLastError());
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) return Failed(why, ERROR_ACCESS_DENIED);
  std::wstring cmd = L"\"" + app + L"\"" + arguments;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi = {};
  // A console program gets a console of its own, as one started from the desktop does; a
  // window program is not affected.
  if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                      &si, &pi))
    return Failed(why, GetLastError());
  Handle thread(pi.hThread), process(pi.hProcess);
  return true;
}

}  // namespace

bool LaunchDetached(const std::string& path, const std::vector<std::string>& arguments) {
  std::wstring line;
  for (const std::string& argument : arguments) {
    if (argument.find('\0') != std::string::npos) return false;  // it would reach the program cut short
    line += L' ';
    AppendQuoted(line, win::Wide(argument));
  }
  std::error_code why;
  return Launch(path, line, why);
}

bool LaunchDetached(const std::string& path, const std::vector<std::string>&, std::string_view argumentText,
                    std::error_code& why) {
  if (argumentText.find('\0') != std::string_view::npos) return Failed(why, ERROR_INVALID_PARAMETER);
  std::wstring text = win::Wide(std::string(argumentText));
  // Separated from the name as the line separates them (a quoted name may be followed at once).
  if (!text.empty() && text.front() != L' ' && text.front() != L'\t') text.insert(text.begin(), L' ');
  return Launch(path, text, why);
}

bool LaunchDetached(const std::string& path, const std::vector<std::string>& arguments,
                    std::string_view argumentText) {
  std::error_code why;
  return LaunchDetached(path, arguments, argumentText, why);
}

}  // namespace platform
