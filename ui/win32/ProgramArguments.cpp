#include "ui/win32/ProgramArguments.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "commandline/ProgramCommands.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/messages.h"
#include "platform/toggle.h"
#include "platform/win/handle.h"
#include "ui/win32/WinText.h"

namespace {

bool Usable(HANDLE h) {
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

using platform::win::Handle;

// A window program has no console of its own: it reads and writes where it was sent (a
// redirection, a pipe: the handles it was given), and otherwise the console of the program that
// started it. The platform layer reads and writes the system's handles (platform/file.h,
// platform/messages.h), never the C runtime's streams: standard input carries the collection's
// text byte for byte, as on Linux.
void ConnectStandardStreams() {
  const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE given[3];
  for (int i = 0; i < 3; ++i) given[i] = GetStdHandle(ids[i]);  // before the console's
  // Refused when the program has a console already (wine gives a started program its parent's).
  const bool console = AttachConsole(ATTACH_PARENT_PROCESS) != 0 || GetLastError() == ERROR_ACCESS_DENIED;
  // The console's, open while the program runs.
  static Handle fromConsole[3];
  for (int i = 0; i < 3; ++i) {
    if (Usable(given[i]) || !console) continue;
    fromConsole[i] =
        Handle(CreateFileW(i == 0 ? L"CONIN$" : L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (fromConsole[i].valid()) SetStdHandle(ids[i], fromConsole[i].get());
  }
}

struct FreeArguments {
  void operator()(wchar_t** argv) const { LocalFree(argv); }
};

}  // namespace

std::optional<int> HandleProgramArguments() {
  int count = 0;
  const std::unique_ptr<wchar_t*, FreeArguments> argv(CommandLineToArgvW(GetCommandLineW(), &count));
  if (argv == nullptr || count <= 1) return std::nullopt;
  ConnectStandardStreams();
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view wide = argv.get()[i];
    // As the program names files: an argument the code page cannot hold is refused, never changed.
    args.push_back(platform::SystemPathFromUtf16(U(wide)));
    if (args.back().empty() && !wide.empty()) {
      platform::WriteStandardError("favscripts: argument " + std::to_string(i) +
                                   " has a character the system's code page (" + platform::CodePageName() +
                                   ") cannot hold\n");
      return 1;
    }
  }
  return *commandline::RunProgramCommand(args);
}

std::optional<int> ShowRunningStrip(platform::StripLock& lock) {
  return commandline::ShowRunningStrip(lock, ConnectStandardStreams);
}
