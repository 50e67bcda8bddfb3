// A stand-in for the user's programming system, a console program: leaves "<its own path>.ran"
// behind, holding its argument count, each argument as its C runtime split the command line,
// and the number of processes on its console (0: it has none), each ended by a NUL.
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  const std::wstring marker = std::wstring(self, n) + L".ran";
  std::string report = std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) report.append(argv[i]).push_back('\0');
  DWORD attached[8];
  report.append(std::to_string(GetConsoleProcessList(attached, 8))).push_back('\0');
  // Whole or not at all: the test reads it as soon as it is there.
  const std::wstring part = marker + L".part";
  HANDLE h =
      CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const bool ok = WriteFile(h, report.data(), static_cast<DWORD>(report.size()), &written, nullptr) &&
                  written == report.size();
  CloseHandle(h);
  return ok && MoveFileExW(part.c_str(), marker.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
